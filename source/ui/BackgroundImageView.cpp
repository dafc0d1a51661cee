#include "BackgroundImageView.h"

#include "session/ConfigProperties.h"

#include <UiImages.h>

namespace velnor
{

BackgroundImageView::BackgroundImageView (juce::ValueTree& state)
    : lightSkin (juce::ImageCache::getFromMemory (UiImages::Light_Mode_Skin_png, UiImages::Light_Mode_Skin_pngSize)),
      darkSkin (juce::ImageCache::getFromMemory (UiImages::Dark_Mode_Skin_png, UiImages::Dark_Mode_Skin_pngSize)),
      configState (state)
{
    // Scaling the full-window artwork is the most expensive drawing in the editor; the cache
    // means it happens only on a resize or a skin change, not under every meter repaint.
    setBufferedToImage (true);
    configState.addListener (this);
}

BackgroundImageView::~BackgroundImageView() { configState.removeListener (this); }

void BackgroundImageView::paint (juce::Graphics& g)
{
    const auto& skin = ConfigProperties::isDarkSkin (configState) ? darkSkin : lightSkin;
    g.drawImage (skin, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void BackgroundImageView::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { repaint(); }

void BackgroundImageView::valueTreeRedirected (juce::ValueTree&) { repaint(); }

} // namespace velnor
