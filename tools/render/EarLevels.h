#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace velnor::render
{

/** Peak and RMS of the two ear signals, gathered block by block. */
class EarLevels
{
public:
    void add (const juce::AudioBuffer<float>& ears, int numSamples);

    float peakDb (int ear) const;
    float rmsDb (int ear) const;

    /** Samples beyond full scale, which a 24-bit file cannot hold. */
    juce::int64 overloads() const noexcept { return numOverloads; }

private:
    std::array<float, 2> peaks {};
    std::array<double, 2> sumsOfSquares {};
    juce::int64 numFrames = 0;
    juce::int64 numOverloads = 0;
};

} // namespace velnor::render
