#pragma once

#include "CustomizableMouseListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velnor
{

/** A parameter's value as text that can be dragged (up raises it, 200 pixels span the range)
    and scrolled. Ctrl (Command) at mouse-down makes the drag start from the default value. */
class DraggableLabelView final : public juce::Component,
                                 private juce::Timer
{
public:
    DraggableLabelView (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID);
    ~DraggableLabelView() override;

    void resized() override;

    /** The mouse reactions attached to the label, for code that feeds events directly. */
    CustomizableMouseListener& getMouseHandler() noexcept { return mouseHandler; }

    /** The owner names it to choose its text style. */
    juce::Label label;

    static constexpr float dragPixelsForFullRange = 200.0f;
    static constexpr float wheelStep = 0.15f;
    static constexpr int pollRateHz = 30;

private:
    void timerCallback() override;
    void updateText();
    void sendValue (float normalisedValue);

    CustomizableMouseListener mouseHandler;
    std::atomic<float> dragStartValue{0.0f};
    float shownValue = -1.0f;
    juce::String parameterID;
    juce::AudioProcessorValueTreeState& parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableLabelView)
};

} // namespace velnor
