#include "SpeakerUI.h"

#include "parameters/SpeakerActivityManager.h"

namespace velnor
{

SpeakerUI::SpeakerUI (SpeakerLayoutID layout, SpeakerDefinition definition, SpeakerActivityManager& activityManager)
    : layoutId (layout), speaker (std::move (definition)), activeImage (speaker.activeIcon()),
      activeHoverImage (createHoverImage (activeImage)), inactiveImage (speaker.inactiveIcon()),
      inactiveHoverImage (createHoverImage (inactiveImage)), activity (activityManager)
{
    setName (speaker.label);
    isVirtual = findLayout (layoutId).isAmbisonic();
    setInterceptsMouseClicks (! isVirtual, false);
}

juce::Image SpeakerUI::createHoverImage (const juce::Image& icon)
{
    auto hover = icon.createCopy();

    if (!hover.isValid())
        return hover;

    juce::Image::BitmapData pixels (hover, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withMultipliedBrightness (hoverBrightness));

    return hover;
}

bool SpeakerUI::isSpeakerActive() const { return isVirtual || activity.isActive (layoutId, speaker.id); }

void SpeakerUI::paint (juce::Graphics& g)
{
    const auto active = isSpeakerActive();
    const auto hovered = isMouseOver (false);
    const auto& image =
        active ? (hovered ? activeHoverImage : activeImage) : (hovered ? inactiveHoverImage : inactiveImage);

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::onlyReduceInSize);
}

bool SpeakerUI::hitTest (int x, int y)
{
    if (!activeImage.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return false;

    const auto px = (int) ((float) x * (float) activeImage.getWidth() / (float) getWidth());
    const auto py = (int) ((float) activeImage.getHeight() * (float) y / (float) getHeight());

    if (!juce::isPositiveAndBelow (px, activeImage.getWidth()) ||
        !juce::isPositiveAndBelow (py, activeImage.getHeight()))
        return false;

    return activeImage.getPixelAt (px, py).getAlpha() > hitAlphaThreshold;
}

void SpeakerUI::mouseDown (const juce::MouseEvent& event)
{
    if (isVirtual)
        return;

    if (event.mods.isShiftDown())
    {
        // The activity listener repaints the whole diagram.
        activity.activate (layoutId, speaker.id);
        return;
    }

    if (isSpeakerActive())
        activity.toggleSolo (layoutId, speaker.id);
    else
        activity.solo (layoutId, speaker.id);

    repaint();
}

void SpeakerUI::mouseMove (const juce::MouseEvent&) { repaint(); }

void SpeakerUI::mouseEnter (const juce::MouseEvent&) { repaint(); }

void SpeakerUI::mouseExit (const juce::MouseEvent&) { repaint(); }

} // namespace velnor
