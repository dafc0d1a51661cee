#pragma once

#include "Typography.h"

namespace velnor::artwork
{
enum class SkinChoice
{
    light,
    dark
};

/** The images of the editor's buttons and of the fader knob. */
class ControlArtwork
{
public:
    static constexpr int switchWidth = 264;
    static constexpr int switchHeight = 164;
    static constexpr int iconSize = 40;
    static constexpr int thumbWidth = 124;
    static constexpr int thumbHeight = 148;
    static constexpr int closeSize = 64;

    explicit ControlArtwork (const Typography& typography);

    /** The skin switch: a pill with a moon disc and a sun disc, the chosen one lit. */
    juce::Image drawSkinSwitch (SkinChoice chosen) const;

    juce::Image drawInfoIcon() const;
    juce::Image drawHelpIcon() const;
    juce::Image drawSliderThumb() const;
    juce::Image drawCloseIcon() const;

private:
    void drawSwitchKnob (juce::Graphics& g, juce::Point<float> centre, float radius) const;
    static juce::Path moon (juce::Point<float> centre, float radius);
    static juce::Path sun (juce::Point<float> centre, float radius);

    juce::Image roundIcon (const juce::Path& glyph) const;

    const Typography& typography;
};
} // namespace velnor::artwork
