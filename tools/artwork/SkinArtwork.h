#pragma once

#include "LogoArtwork.h"
#include "Typography.h"

namespace velnor::artwork
{
/** The colours in which one skin draws the window's surround and side panels. The centre
    stage is dark in every skin, because the speaker badges and controls on it are. */
struct SkinTheme
{
    juce::Colour surroundTop, surroundBottom;
    juce::Colour panelTop, panelBottom;
    juce::Colour panelRimTop, panelRimBottom;
    float panelShadowAlpha = 0.0f;
    juce::Colour caption, scaleText, scaleTick, recessEdge;
    juce::Colour title, subtitle;

    static SkinTheme light();
    static SkinTheme dark();
};

/** The full-window background of a skin: surround, the IN and OUT panels with their wells,
    and the centre stage with the speaker diagram's polar grid and the control box. */
class SkinArtwork
{
public:
    explicit SkinArtwork (const Typography& typography);

    juce::Image draw (const SkinTheme& theme) const;

private:
    void drawSurround (juce::Graphics& g, const SkinTheme& theme) const;
    void drawHeader (juce::Graphics& g, const SkinTheme& theme) const;
    void drawSidePanel (juce::Graphics& g, const SkinTheme& theme, juce::Rectangle<float> area) const;
    void drawCaption (juce::Graphics& g, const SkinTheme& theme, const juce::String& text, float centreX) const;

    void drawInputSection (juce::Graphics& g, const SkinTheme& theme) const;
    void drawOutputSection (juce::Graphics& g, const SkinTheme& theme) const;
    void drawMeterWell (juce::Graphics& g, const SkinTheme& theme, juce::Rectangle<float> meter,
                        bool scaleOnLeft) const;
    void drawFaderTrack (juce::Graphics& g, const SkinTheme& theme) const;
    void drawReadoutPill (juce::Graphics& g, const SkinTheme& theme) const;
    void drawLayoutListPocket (juce::Graphics& g, const SkinTheme& theme) const;

    void drawStage (juce::Graphics& g, const SkinTheme& theme) const;
    void drawPolarGrid (juce::Graphics& g) const;
    void drawListener (juce::Graphics& g) const;
    void drawControlBox (juce::Graphics& g) const;

    void drawScaleLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor, bool alignRight,
                         juce::Colour colour) const;

    const Typography& typography;
    LogoArtwork logos;
};
} // namespace velnor::artwork
