#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

/** A vertical fader drawn as a knob image over the track in the skin. Only a strip down the
    middle takes the mouse, so that clicks beside the track do not move it. A click jumps the
    knob to the pointer; Ctrl (Command) resets to the default and then drags relative to it. */
class TarnSlider final : public juce::Component,
                         private juce::Timer
{
public:
    TarnSlider (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID);
    ~TarnSlider() override;

    /** The width of the mouse-sensitive strip, centred in the slider; set on every resize. */
    void setStripWidth (int newStripWidth) noexcept { stripWidth = newStripWidth; }
    int getStripWidth() const noexcept { return stripWidth; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** Where the knob centre sits for a normalised value, and the value for a knob centre. */
    float valueToCentreY (float normalisedValue) const noexcept;
    float centreYToValue (float centreY) const noexcept;

    static constexpr float wheelStep = 0.15f;
    static constexpr int pollRateHz = 30;

private:
    void timerCallback() override;
    bool isInStrip (float x) const noexcept;
    void sendValue (float normalisedValue);

    struct KnobGeometry
    {
        float scale = 0.0f;      // knob drawn as wide as the slider
        float halfHeight = 0.0f; // half the drawn knob height
        float travel = 0.0f;     // the distance the knob centre can move
    };

    KnobGeometry getKnobGeometry() const noexcept;

    bool dragging = false;
    float dragOffset = 0.0f;
    juce::AudioProcessorValueTreeState& parameters;
    juce::String parameterID;
    juce::Image thumbImage;
    int stripWidth = 0;
    float shownValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnSlider)
};

} // namespace velnor
