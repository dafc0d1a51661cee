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

    parameters.addParameterListener (parameterID, this);
    updateText();
}

DraggableLabelView::~DraggableLabelView()
{
    label.removeMouseListener (&mouseHandler);
    parameters.removeParameterListener (parameterID, this);
}

void DraggableLabelView::resized() { label.setBounds (getLocalBounds()); }

void DraggableLabelView::parameterChanged (const juce::String& changedID, float)
{
    if (changedID != parameterID)
        return;

    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<DraggableLabelView> (this)]
        {
            if (safeThis != nullptr)
                safeThis->updateText();
        });
}

void DraggableLabelView::updateText()
{
    if (auto* parameter = parameters.getParameter (parameterID))
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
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
