#include "LevelAnalyzer.h"

namespace velnor
{

LevelAnalyzer::LevelAnalyzer()
{
    for (auto& peak : heldPeaks)
        peak.store (noBlock);

    setNumChannels (1);
    startTimerHz (60);
}

LevelAnalyzer::~LevelAnalyzer()
{
    stopTimer();
}

void LevelAnalyzer::setNumChannels (int numChannels) noexcept
{
    for (auto& peak : heldPeaks)
        peak.store (noBlock);

    meteredChannels = juce::jlimit (0, maxChannels, numChannels);
    ++configuration;
}

void LevelAnalyzer::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), meteredChannels.load (std::memory_order_relaxed));
    const auto numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), numSamples);
        const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        auto& held = heldPeaks[(size_t) channel];

        // Only the timer's exchange competes: at most a retry or two.
        for (auto current = held.load (std::memory_order_relaxed);
             peak > current && ! held.compare_exchange_weak (current, peak, std::memory_order_relaxed);)
        {
        }
    }
}

void LevelAnalyzer::getLevels (juce::Array<float>& levels) const
{
    const auto numChannels = meteredChannels.load();
    const auto current = publishedConfiguration == configuration.load();
    levels.clearQuick();

    for (int channel = 0; channel < numChannels; ++channel)
        levels.add (current ? publishedPeaks[(size_t) channel] : 0.0f);
}

void LevelAnalyzer::timerCallback()
{
    // A new set of channels starts from zero.
    if (const auto newest = configuration.load(); newest != publishedConfiguration)
    {
        publishedPeaks.fill (0.0f);
        publishedConfiguration = newest;
    }

    const auto now = juce::Time::currentTimeMillis();
    bool anyBlock = false;

    for (int channel = 0; channel < meteredChannels.load(); ++channel)
    {
        const auto peak = heldPeaks[(size_t) channel].exchange (noBlock, std::memory_order_relaxed);

        if (peak >= 0.0f)
        {
            publishedPeaks[(size_t) channel] = peak;
            anyBlock = true;
        }
    }

    if (anyBlock)
        lastBlockSeen = now;
    else if (now - lastBlockSeen > timeoutMs)
        publishedPeaks.fill (0.0f);
}

} // namespace velnor
