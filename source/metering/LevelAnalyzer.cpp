#include "LevelAnalyzer.h"

namespace velnor
{

LevelAnalyzer::LevelAnalyzer()
{
    channelFifos.add (new ChannelFifo (capacity));
    peakLevels.add (0.0f);
    scratch.setSize (1, capacity);
    startTimerHz (60);
}

LevelAnalyzer::~LevelAnalyzer()
{
    stopTimer();
}

void LevelAnalyzer::setNumChannels (int numChannels)
{
    const juce::ScopedLock scope (lock);

    channelFifos.clear();
    peakLevels.clear();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        channelFifos.add (new ChannelFifo (capacity));
        peakLevels.add (0.0f);
    }
}

void LevelAnalyzer::prepare (double sampleRate, int windowMs, int newTimeoutMs)
{
    const juce::ScopedLock scope (lock);

    capacity = juce::jmax (2, juce::roundToInt (windowMs * sampleRate * 0.001));
    timeoutMs = newTimeoutMs;
    scratch.setSize (1, capacity);

    for (auto* channel : channelFifos)
    {
        channel->fifo.setTotalSize (capacity);
        channel->samples.assign ((size_t) capacity, 0.0f);
    }
}

void LevelAnalyzer::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), channelFifos.size());
    const auto numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& target = *channelFifos.getUnchecked (channel);
        const auto* source = buffer.getReadPointer (channel);
        int start1, size1, start2, size2;
        target.fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        if (size1 > 0)
            juce::FloatVectorOperations::copy (target.samples.data() + start1, source, size1);

        if (size2 > 0)
            juce::FloatVectorOperations::copy (target.samples.data() + start2, source + size1, size2);

        target.fifo.finishedWrite (size1 + size2);
    }
}

void LevelAnalyzer::getLevels (juce::Array<float>& levels) const
{
    const juce::ScopedLock scope (lock);
    levels = peakLevels;
}

void LevelAnalyzer::timerCallback()
{
    const juce::ScopedLock scope (lock);

    if (channelFifos.isEmpty())
    {
        peakLevels.clear();
        return;
    }

    const auto& firstFifo = channelFifos.getUnchecked (0)->fifo;
    const auto ready = firstFifo.getNumReady();
    const auto now = juce::Time::currentTimeMillis();

    if (ready == 0 && msSinceLastAnalysis > timeoutMs)
    {
        peakLevels.fill (0.0f);
        msSinceLastAnalysis = 0;
        lastAnalysisTime = now;
        return;
    }

    // The FIFO holds one sample less than its size.
    const auto window = juce::jmin (capacity, firstFifo.getTotalSize() - 1);

    if (ready >= window)
        analyseSamples (window);
    else if (msSinceLastAnalysis > timeoutMs)
        analyseSamples (ready);
    else
    {
        msSinceLastAnalysis = now - lastAnalysisTime;
        return;
    }

    msSinceLastAnalysis = 0;
    lastAnalysisTime = now;
}

void LevelAnalyzer::analyseSamples (int numSamples)
{
    for (int channel = 0; channel < channelFifos.size(); ++channel)
    {
        auto& source = *channelFifos.getUnchecked (channel);
        int start1, size1, start2, size2;
        source.fifo.prepareToRead (juce::jmin (numSamples, scratch.getNumSamples()), start1, size1, start2, size2);

        if (size1 > 0)
            scratch.copyFrom (0, 0, source.samples.data() + start1, size1);

        if (size2 > 0)
            scratch.copyFrom (0, size1, source.samples.data() + start2, size2);

        source.fifo.finishedRead (size1 + size2);

        const auto numRead = size1 + size2;
        const auto range = juce::FloatVectorOperations::findMinAndMax (scratch.getReadPointer (0), numRead);
        peakLevels.set (channel, numRead > 0 ? juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd())) : 0.0f);
    }
}

} // namespace velnor
