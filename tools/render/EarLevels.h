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

private:
    std::array<float, 2> peaks {};
    std::array<double, 2> sumsOfSquares {};
    juce::int64 numFrames = 0;
};

} // namespace velnor::render
