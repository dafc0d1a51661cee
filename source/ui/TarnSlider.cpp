#include "TarnSlider.h"

#include <UiImages.h>

namespace velnor
{

TarnSlider::TarnSlider (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    : parameters (state), parameterID (id),
      thumbImage (juce::ImageCache::getFromMemory (UiImages::Slider_Thumb_png, UiImages::Slider_Thumb_pngSize))
{
    if (auto* parameter = parameters.getParameter (parameterID))
        shownValue = parameter->getValue();

    startTimerHz (pollRateHz);
}

TarnSlider::~TarnSlider() = default;

TarnSlider::KnobGeometry TarnSlider::getKnobGeometry() const noexcept
{
    KnobGeometry geometry;

    if (thumbImage.getWidth() <= 0)
        return geometry;

    geometry.scale = (float) getWidth() / (float) thumbImage.getWidth();
    geometry.halfHeight = (float) thumbImage.getHeight() * geometry.scale * 0.5f;
    geometry.travel = juce::jmax (0.0f, (float) getHeight() - (float) thumbImage.getHeight() * geometry.scale);
    return geometry;
}

float TarnSlider::valueToCentreY (float normalisedValue) const noexcept
{
    const auto geometry = getKnobGeometry();
    return juce::jlimit (0.0f, geometry.travel, (1.0f - normalisedValue) * geometry.travel) + geometry.halfHeight;
}

float TarnSlider::centreYToValue (float centreY) const noexcept
{
    const auto geometry = getKnobGeometry();

    if (geometry.travel == 0.0f)
        return 0.0f;

    return 1.0f - juce::jlimit (0.0f, 1.0f, (centreY - geometry.halfHeight) / geometry.travel);
}

void TarnSlider::paint (juce::Graphics& g)
{
    const auto* parameter = parameters.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    const auto geometry = getKnobGeometry();
    const auto knobWidth = (float) thumbImage.getWidth() * geometry.scale;
    const auto knobHeight = (float) thumbImage.getHeight() * geometry.scale;

    g.drawImage (thumbImage,
                 {(float) getWidth() * 0.5f - knobWidth * 0.5f,
                  valueToCentreY (parameter->getValue()) - knobHeight * 0.5f, knobWidth, knobHeight},
                 juce::RectanglePlacement::stretchToFit);
}

bool TarnSlider::isInStrip (float x) const noexcept
{
    return std::abs (x - (float) (getWidth() / 2)) <= (float) stripWidth * 0.5f;
}

void TarnSlider::mouseDown (const juce::MouseEvent& event)
{
    if (!isInStrip (event.position.x))
        return;

    const auto y = event.position.y;
    auto value = centreYToValue (y);
    dragOffset = 0.0f;

    if (event.mods.isCommandDown())
    {
        if (const auto* parameter = parameters.getParameter (parameterID))
            value = parameter->getDefaultValue();

        dragOffset = y - valueToCentreY (value);
    }

    sendValue (value);
    dragging = true;
}

void TarnSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (dragging && event.getOffsetFromDragStart().y != 0)
        sendValue (centreYToValue (event.position.y - dragOffset));
}

void TarnSlider::mouseUp (const juce::MouseEvent&) { dragging = false; }

void TarnSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!isInStrip (event.position.x))
        return;

    if (const auto* parameter = parameters.getParameter (parameterID))
        sendValue (juce::jlimit (
            0.0f, 1.0f, parameter->getValue() + (wheel.isReversed ? -wheel.deltaY : wheel.deltaY) * wheelStep));
}

// Hosts automate the gain from the audio thread, where nothing of the editor may run (posting a
// message can allocate and block); the slider looks at the value instead.
void TarnSlider::timerCallback()
{
    if (auto* parameter = parameters.getParameter (parameterID); parameter != nullptr && parameter->getValue() != shownValue)
    {
        shownValue = parameter->getValue();
        repaint();
    }
}

void TarnSlider::sendValue (float normalisedValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
        parameter->endChangeGesture();
    }
}

} // namespace velnor
