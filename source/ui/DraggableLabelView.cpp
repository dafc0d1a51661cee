#include "DraggableLabelView.h"

namespace velnor
{

DraggableLabelView::DraggableLabelView (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    : parameterID (id), parameters (state)
{
    addAndMakeVisible (label);
    label.addMouseListener (&mouseHandler, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffff9898));
    label.setJustificationType (juce::Justification::centred);

    mouseHandler.onMouseDown = [this] (const juce::MouseEvent& event)
    {
        if (auto* parameter = parameters.getParameter (parameterID))
            dragStartValue = event.mods.isCommandDown() ? parameter->getDefaultValue() : parameter->getValue();
    };

    mouseHandler.onMouseDrag = [this] (const juce::MouseEvent& event)
    { sendValue (dragStartValue.load() - (float) event.getDistanceFromDragStartY() / dragPixelsForFullRange); };

    mouseHandler.onMouseWheelMove = [this] (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
    {
        if (auto* parameter = parameters.getParameter (parameterID))
            sendValue (parameter->getValue() + (wheel.isReversed ? -wheel.deltaY : wheel.deltaY) * wheelStep);
    };

    updateText();
    startTimerHz (pollRateHz);
}

DraggableLabelView::~DraggableLabelView()
{
    label.removeMouseListener (&mouseHandler);
}

void DraggableLabelView::resized() { label.setBounds (getLocalBounds()); }

// Hosts automate the value from the audio thread, where nothing of the editor may run (posting
// a message can allocate and block); the label looks at the value instead.
void DraggableLabelView::timerCallback()
{
    if (auto* parameter = parameters.getParameter (parameterID); parameter != nullptr && parameter->getValue() != shownValue)
        updateText();
}

void DraggableLabelView::updateText()
{
    if (auto* parameter = parameters.getParameter (parameterID))
    {
        shownValue = parameter->getValue();
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
    }
}

void DraggableLabelView::sendValue (float normalisedValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
        parameter->endChangeGesture();
    }
}

} // namespace velnor
