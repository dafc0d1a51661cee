#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velnor
{

/** Brings impulse responses from the rate they were made at to the processing rate with the
    band-limited resampler the response generator uses too, so that a response filters the same
    at every rate: frequencies above the new Nyquist limit are removed instead of folded back
    into the audible band, and the result is scaled to keep the filter's gain.

    The result has roundToInt (max (1, length * targetRate / sourceRate)) samples. Rates are
    taken to the nearest hertz. Runs where responses are loaded, never on the audio thread. */
juce::AudioBuffer<float> resampleImpulseResponse (const juce::AudioBuffer<float>& response,
                                                  double sourceRate, double targetRate);

/** The length of a response of `length` samples at `sourceRate` once resampled. */
int resampledLength (int length, double sourceRate, double targetRate);

} // namespace velnor
