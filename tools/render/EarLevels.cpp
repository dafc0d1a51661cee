#include "EarLevels.h"

#include <cmath>

namespace velnor::render
{

namespace
{
    constexpr float silenceDb = -200.0f;

    float toDb (double gain) { return gain > 0.0 ? (float) (20.0 * std::log10 (gain)) : silenceDb; }
} // namespace

void EarLevels::add (const juce::AudioBuffer<float>& ears, int numSamples)
{
    for (int ear = 0; ear < 2; ++ear)
    {
        const auto* samples = ears.getReadPointer (ear);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto magnitude = std::abs (samples[i]);
            peaks[(size_t) ear] = juce::jmax (peaks[(size_t) ear], magnitude);
            sumsOfSquares[(size_t) ear] += (double) samples[i] * (double) samples[i];
        }
    }

    numFrames += numSamples;
}

float EarLevels::peakDb (int ear) const
{
    return toDb (peaks[(size_t) ear]);
}

float EarLevels::rmsDb (int ear) const
{
    return numFrames > 0 ? toDb (std::sqrt (sumsOfSquares[(size_t) ear] / (double) numFrames)) : silenceDb;
}

} // namespace velnor::render
