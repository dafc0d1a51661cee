/*
 * Polls linear levels from a provider on a timer, turns them into decibel bars with a steady fall
 * and latching clip lamps, and draws them. update() is where the provider is read: it fills
 * rawLevels, then derives levelsDb and clipped, which keep the same length so that paint() can
 * index both by channel. paint() works from that stored state alone, so an extra repaint never
 * moves a bar. The arrays have no lock; timer, mouse and paint callbacks share them on the message
 * thread.
 */
#include "LevelMeterView.h"

#include "metering/IOLevelProviderInterface.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

LevelMeterView::LevelMeterView (IOLevelProviderInterface& levelProvider, Kind meterKind)
    : provider (levelProvider), kind (meterKind), lastUpdate (std::chrono::steady_clock::now())
{
    startTimerHz (pollRateHz);
}

void LevelMeterView::timerCallback()
{
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now - lastUpdate).count() / 1e9;
    lastUpdate = now;
    update (elapsed);
}

bool LevelMeterView::update (double elapsedSeconds)
{
    if (kind == input)
        provider.getInputMeterLevels (rawLevels);
    else
        provider.getOutputMeterLevels (rawLevels);

    auto changed = false;

    // A new layout brings a new channel count: start again from empty bars and dark lamps.
    if (rawLevels.size() != levelsDb.size())
    {
        levelsDb.clearQuick();
        clipped.clearQuick();
        levelsDb.insertMultiple (0, floorDb, rawLevels.size());
        clipped.insertMultiple (0, 0, rawLevels.size());
        changed = true;
    }

    // Scaling by real elapsed time keeps the fall rate steady when the timer runs late: a 1/30 s
    // poll drops a bar by 2.4 dB, a 100 ms gap by 7.2 dB.
    const auto fall = (float) (elapsedSeconds * fallDbPerSecond);

    for (int i = 0; i < levelsDb.size(); ++i)
    {
        const auto raw = rawLevels.getUnchecked (i);
        // Zero or negative input skips the logarithm, which has no finite value there. A raw level
        // of 0.5 gives about -6 dB.
        const auto newDb = raw > 0.0f ? juce::jmax (silenceDb, 20.0f * std::log10 (raw)) : silenceDb;
        const auto decayed = levelsDb.getUnchecked (i) - fall;
        const auto value = juce::jlimit (floorDb, ceilingDb, juce::jmax (newDb, decayed));

        if (value != levelsDb.getUnchecked (i))
        {
            levelsDb.set (i, value);
            changed = true;
        }

        // This tests the displayed value, so a lamp cleared by a click lights again at the next
        // poll if the bar is still at or above 0 dB.
        if (value >= 0.0f && clipped.getUnchecked (i) == 0)
        {
            clipped.set (i, 1);
            changed = true;
        }
    }

    if (changed)
        repaint();

    return changed;
}

void LevelMeterView::mouseDown (const juce::MouseEvent&)
{
    for (auto& lamp : clipped)
        lamp = 0;

    repaint();
}

LevelMeterView::BarLayout LevelMeterView::computeBarLayout (double width, int numChannels)
{
    BarLayout layout;

    if (numChannels <= 0)
        return layout;

    // With 8 channels, a width of 56 gives bars of 6 with gaps of 1, a width of 12 gives bars of
    // 1.5 without gaps, and a width of 7 gives one bar.
    if (width >= 2.0 * numChannels)
    {
        layout.gap = 1.0;
        layout.barWidth = (width - numChannels) / numChannels;
        layout.numBars = numChannels;
    }
    else if (width >= numChannels)
    {
        layout.barWidth = width / numChannels;
        layout.numBars = numChannels;
    }
    else
    {
        layout.barWidth = width;
        layout.numBars = 1;
    }

    return layout;
}

void LevelMeterView::paint (juce::Graphics& g)
{
    const auto numChannels = levelsDb.size();

    if (numChannels == 0)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    const auto top = juce::jmin (reservedTop, height);
    const auto barHeight = height - top;
    const auto layout = computeBarLayout (width, numChannels);
    const auto totalWidth = (layout.barWidth + layout.gap) * layout.numBars;

    g.setColour (Colours::idle());
    g.fillRect (juce::Rectangle<double> (0.0, top, totalWidth, barHeight).toFloat());

    const juce::ColourGradient normal (Colours::normalTop(), 0.0f, 0.0f, Colours::normalBottom(), 0.0f,
                                       (float) barHeight, false);
    const juce::ColourGradient hot (Colours::hotTop(), 0.0f, 0.0f, Colours::hotBottom(), 0.0f, (float) barHeight,
                                    false);

    for (int bar = 0; bar < layout.numBars; ++bar)
    {
        auto level = levelsDb.getUnchecked (bar);
        auto lampLit = clipped.getUnchecked (bar) != 0;

        // Too narrow for a pixel per channel: one bar stands for the loudest channel.
        if (layout.numBars != numChannels)
        {
            level = *std::max_element (levelsDb.begin(), levelsDb.end());
            lampLit = std::any_of (clipped.begin(), clipped.end(), [] (auto lamp) { return lamp != 0; });
        }

        const auto x = (layout.barWidth + layout.gap) * bar;

        g.setColour (lampLit ? Colours::lampLit() : Colours::idle());
        g.fillRect (juce::Rectangle<double> (x, 0.0, layout.barWidth, lampHeight).toFloat());

        // The offset runs down from the top of the bar area: 0 dB gives 0, -36 dB half the height
        // and -72 dB the full height. Levels above 0 dB give a negative offset, which the limit
        // below pins to the top.
        const auto offset = std::round ((1.0 - (level - floorDb) / -floorDb) * barHeight);
        const auto y = juce::jlimit ((double) top, (double) (top + barHeight), top + offset);

        g.setGradientFill (level > 0.0f ? hot : normal);
        g.fillRect (juce::Rectangle<double> (x, y, layout.barWidth, barHeight).toFloat());
    }
}

} // namespace velnor
