#include "ProgressBar.h"

#include <iostream>
#include <unistd.h>

namespace velnor::render
{

namespace
{
    constexpr double minimumSeconds = 5.0;
    constexpr double redrawMilliseconds = 100.0;
    constexpr int barWidth = 40;
} // namespace

ProgressBar::ProgressBar (juce::int64 totalFrames, double rate)
    : total (totalFrames),
      sampleRate (rate),
      enabled (isatty (STDERR_FILENO) == 1 && totalFrames > 0 && (double) totalFrames / rate > minimumSeconds)
{
}

ProgressBar::~ProgressBar()
{
    if (drawn)
        std::cerr << "\n";  // leave the last state visible, whole or not
}

void ProgressBar::finish()
{
    if (drawn)
        draw (total);
}

void ProgressBar::update (juce::int64 framesDone)
{
    const auto time = juce::Time::getMillisecondCounterHiRes();

    if (! enabled || time - lastDraw < redrawMilliseconds)
        return;

    lastDraw = time;
    draw (framesDone);
}

void ProgressBar::draw (juce::int64 framesDone)
{
    const auto fraction = total > 0 ? juce::jlimit (0.0, 1.0, (double) framesDone / (double) total) : 1.0;
    const auto filled = (int) (fraction * barWidth);

    std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (barWidth - filled), '.') << "] "
              << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
              << juce::String ((double) framesDone / sampleRate, 1) << " / " << juce::String ((double) total / sampleRate, 1)
              << " s" << std::flush;
    drawn = true;
}

} // namespace velnor::render
