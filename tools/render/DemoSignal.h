#pragma once

#include "layouts/SpeakerLayoutCatalogue.h"

#include "SpeakerSource.h"

namespace velnor::render
{

/** A speaker-identification programme for a layout, read like a file: a pink-noise burst on each
    speaker in turn, in channel order, then on all speakers together. Every burst fades in and
    out, so the identification is heard as a sound from one place rather than a click. */
class DemoSignal final : public SpeakerSource
{
public:
    static constexpr double demoSampleRate = 48000.0;
    static constexpr const char* defaultLayout = "7.1.4ch (Tp 45\xC2\xB0)";  // UTF-8

    explicit DemoSignal (const SpeakerLayoutDefinition& layout);

    int getNumChannels() const override { return numChannels; }
    double getSampleRate() const override { return demoSampleRate; }
    juce::int64 getLengthInFrames() const override { return burstStart (numChannels) + ensembleFrames; }
    juce::String describe() const override { return "speaker identification"; }
    int read (juce::AudioBuffer<float>& speakers, int numFrames) override;

    /** Where each speaker's burst starts, and where the ensemble starts, in frames. */
    juce::int64 burstStart (int speaker) const noexcept;

private:
    float sampleAt (int channel, juce::int64 position) const noexcept;
    float envelope (juce::int64 offset, juce::int64 length) const noexcept;

    int numChannels;
    juce::int64 framesRead = 0;
    juce::int64 burstFrames, gapFrames, ensembleFrames, fadeFrames;
    std::vector<float> noise;  // one pink sequence, shared by the bursts
};

} // namespace velnor::render
