#pragma once

#include <juce_core/juce_core.h>

namespace velnor::render
{

/** A one-line progress bar on stderr, redrawn in place. It stays quiet when stderr is not a
    terminal (a log file or a pipe would fill with redraws), for short renders, and for renders
    of a stream whose length is unknown (`totalFrames` < 0). */
class ProgressBar
{
public:
    ProgressBar (juce::int64 totalFrames, double sampleRate);
    ~ProgressBar();

    void update (juce::int64 framesDone);

    /** Shows the bar full, if it is shown at all. */
    void finish();

private:
    void draw (juce::int64 framesDone);

    juce::int64 total;
    double sampleRate;
    bool enabled;
    double lastDraw = 0.0;
    bool drawn = false;
};

} // namespace velnor::render
