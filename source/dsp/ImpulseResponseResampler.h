#pragma once

#include "BandLimitedResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace velnor
{

/** Brings impulse responses from the rate they were made at to the processing rate with the
    band-limited resampler the response generator uses too, so that a response filters the same
    at every rate: frequencies above the new Nyquist limit are removed instead of folded back
    into the audible band, and the result is scaled to keep the filter's gain.

    Designing the filter costs more than using it at some ratios (44.1 kHz from 192 kHz takes
    147 polyphase branches), so one resampler serves every response of a layout. Rates are taken
    to the nearest hertz. Runs where responses are loaded, never on the audio thread. */
class ImpulseResponseResampler
{
public:
    ImpulseResponseResampler (double sourceRate, double targetRate);

    /** The response at the target rate: roundToInt (max (1, length * target / source)) samples. */
    juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& response) const;

    double getSourceRate() const noexcept { return sourceRate; }

private:
    double sourceRate, targetRate;
    std::optional<BandLimitedResampler> resampler; // none when the rates are the same
};

} // namespace velnor
