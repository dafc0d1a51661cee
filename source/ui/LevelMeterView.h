#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

namespace velnor
{

class IOLevelProviderInterface;

/** Vertical level bars with a clip lamp above each, for the plug-in's input (one bar per speaker)
    or output (two bars). Bars jump up to a new peak and fall at a fixed rate; a lamp latches at
    0 dBFS until the meter is clicked. The colours are the same in both skins. */
class LevelMeterView final : public juce::Component, private juce::Timer
{
public:
    enum Kind : int
    {
        input = 0,
        output = 1
    };

    LevelMeterView (IOLevelProviderInterface& provider, Kind kind);

    void paint (juce::Graphics& g) override;

    /** Clears every clip lamp. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Takes the provider's latest levels as one poll, `elapsedSeconds` after the previous one,
        and repaints when a bar or lamp changed. Returns whether anything changed. */
    bool update (double elapsedSeconds);

    /** How the bars share the meter's width. */
    struct BarLayout
    {
        double barWidth = 0.0;
        double gap = 0.0;
        int numBars = 0; // one when there is less than a pixel per channel
    };

    static BarLayout computeBarLayout (double width, int numChannels);

    static constexpr int pollRateHz = 30;
    static constexpr float floorDb = -72.0f;
    static constexpr float ceilingDb = 6.0f;
    static constexpr float silenceDb = -100.0f;
    static constexpr float fallDbPerSecond = 72.0f;
    static constexpr int lampHeight = 5;
    static constexpr int reservedTop = 8;

    struct Colours
    {
        static juce::Colour idle() { return juce::Colour (0xff2d2d2d); }
        static juce::Colour lampLit() { return juce::Colour (0.030555556f, 0.513f, 0.817f, 1.0f); }
        static juce::Colour normalTop() { return juce::Colour (0.51111114f, 0.783f, 0.883f, 1.0f); }
        static juce::Colour normalBottom() { return juce::Colour (0.53055555f, 0.81f, 0.75f, 1.0f); }
        static juce::Colour hotTop() { return juce::Colour (0.0027777778f, 0.513f, 0.817f, 1.0f); }
        static juce::Colour hotBottom() { return juce::Colour (0.022222223f, 0.54f, 0.95f, 1.0f); }
    };

private:
    void timerCallback() override;

    IOLevelProviderInterface& provider;
    int kind;
    juce::Array<float> levelsDb;
    juce::Array<float> rawLevels;
    juce::Array<juce::uint8> clipped;
    std::chrono::steady_clock::time_point lastUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterView)
};

} // namespace velnor
