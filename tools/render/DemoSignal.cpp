#include "DemoSignal.h"

#include <cmath>

namespace velnor::render
{

namespace
{
    constexpr double burstSeconds = 0.6;
    constexpr double gapSeconds = 0.2;
    constexpr double ensembleSeconds = 1.6;
    constexpr double fadeSeconds = 0.01;
    constexpr float burstRmsDb = -20.0f;
    constexpr juce::int64 noiseSeed = 0x7a57;

    // In the ensemble, the channels read the same noise this many frames apart (a prime, far
    // beyond the pink filter's memory), so that they do not add up coherently into a phantom
    // source between the speakers.
    constexpr juce::int64 channelOffset = 4801;

    /** Pink noise (-3 dB per octave) from white noise through Paul Kellet's three-pole filter,
        scaled to the given RMS; the same seed gives the same sequence on every machine. */
    std::vector<float> pinkNoise (size_t length, float rmsDb)
    {
        juce::Random random (noiseSeed);
        std::vector<float> samples (length);
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumOfSquares = 0.0;

        for (auto& sample : samples)
        {
            const auto white = (double) random.nextFloat() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            const auto pink = b0 + b1 + b2 + white * 0.1848;
            sample = (float) pink;
            sumOfSquares += pink * pink;
        }

        const auto scale = juce::Decibels::decibelsToGain (rmsDb) / std::sqrt (sumOfSquares / (double) length);

        for (auto& sample : samples)
            sample = (float) (sample * scale);

        return samples;
    }

    juce::int64 frames (double seconds) { return (juce::int64) std::llround (seconds * DemoSignal::demoSampleRate); }
} // namespace

DemoSignal::DemoSignal (const SpeakerLayoutDefinition& layout)
    : numChannels ((int) layout.speakers.size()),
      burstFrames (frames (burstSeconds)),
      gapFrames (frames (gapSeconds)),
      ensembleFrames (frames (ensembleSeconds)),
      fadeFrames (frames (fadeSeconds)),
      noise (pinkNoise ((size_t) frames (ensembleSeconds), burstRmsDb))
{
}

juce::int64 DemoSignal::burstStart (int speaker) const noexcept
{
    return speaker * (burstFrames + gapFrames);
}

float DemoSignal::envelope (juce::int64 offset, juce::int64 length) const noexcept
{
    const auto edge = juce::jmin (offset, length - 1 - offset);

    if (edge >= fadeFrames)
        return 1.0f;

    return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) edge / (double) fadeFrames));
}

float DemoSignal::sampleAt (int channel, juce::int64 position) const noexcept
{
    const auto ensemble = burstStart (numChannels);
    const auto length = (juce::int64) noise.size();

    if (position >= ensemble)
    {
        const auto offset = position - ensemble;

        if (offset >= ensembleFrames)
            return 0.0f;

        // Equal loudness whatever the speaker count: uncorrelated channels add in power.
        const auto scale = 1.0f / std::sqrt ((float) numChannels);
        return scale * envelope (offset, ensembleFrames) * noise[(size_t) ((offset + channel * channelOffset) % length)];
    }

    const auto offset = position - burstStart (channel);

    if (offset < 0 || offset >= burstFrames)
        return 0.0f;

    return envelope (offset, burstFrames) * noise[(size_t) offset];
}

int DemoSignal::read (juce::AudioBuffer<float>& speakers, int numFrames)
{
    const auto numRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, getLengthInFrames() - framesRead);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* destination = speakers.getWritePointer (channel);

        for (int i = 0; i < numRead; ++i)
            destination[i] = sampleAt (channel, framesRead + i);
    }

    framesRead += numRead;
    return numRead;
}

} // namespace velnor::render
