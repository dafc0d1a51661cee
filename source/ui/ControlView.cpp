#include "ControlView.h"

#include "EmbeddedImages.h"
#include "session/ConfigProperties.h"

#include <UiImages.h>

namespace velnor
{

namespace
{
    const juce::Rectangle<double> modeLabelArea{161.0, 25.0, 45.0, 16.0};
    // The switch artwork at 0.46 of its size; it reaches a little above the strip's top edge.
    const juce::Rectangle<double> skinButtonArea{180.28, -1.72, 121.44, 75.44};
    const juce::Rectangle<double> infoButtonArea{309.0, 25.0, 20.0, 20.0};
    const juce::Rectangle<double> helpButtonArea{339.0, 25.0, 20.0, 20.0};

    void setButtonImage (juce::ImageButton& button, const juce::Image& image, juce::Colour over, juce::Colour down)
    {
        button.setImages (false, true, true, image, 1.0f, juce::Colour (0x00ffffff), image, 1.0f, over, image, 1.0f,
                          down, 0.0f);
    }
} // namespace

ControlView::ControlView (juce::ValueTree state)
    : configState (std::move (state)),
      lightModeImage (loadEmbeddedImage (UiImages::Light_Mode_Active_png, UiImages::Light_Mode_Active_pngSize)),
      darkModeImage (loadEmbeddedImage (UiImages::Dark_Mode_Active_png, UiImages::Dark_Mode_Active_pngSize))
{
    addAndMakeVisible (modeLabel);
    addAndMakeVisible (skinButton);
    addAndMakeVisible (infoButton);
    addAndMakeVisible (helpButton);

    // The strip overlaps the speaker diagram; only the buttons themselves take clicks.
    setInterceptsMouseClicks (false, true);

    modeLabel.setText ("Mode", juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centredLeft);
    modeLabel.setName ("SkinMode@control");

    // The skin flips the moment the switch is pressed, as a physical switch would.
    skinButton.setTriggeredOnMouseDown (true);
    refreshSkinButtonImages();

    const auto iconOver = juce::Colours::white.withAlpha (0.2f);
    const auto iconDown = juce::Colours::black.withAlpha (0.2f);
    setButtonImage (infoButton, loadEmbeddedImage (UiImages::Info_Icon_png, UiImages::Info_Icon_pngSize), iconOver, iconDown);
    setButtonImage (helpButton, loadEmbeddedImage (UiImages::Help_Icon_png, UiImages::Help_Icon_pngSize), iconOver, iconDown);

    skinButton.onClick = [this] { toggleSkin(); };

    infoButton.onClick = [this]
    {
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->infoButtonClicked();
    };

    helpButton.onClick = [this]
    {
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->helpButtonClicked();
    };

    configState.addListener (this);
}

ControlView::~ControlView() { configState.removeListener (this); }

void ControlView::addListener (ControlViewListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ControlView::removeListener (ControlViewListener* listener) { listeners.removeFirstMatchingValue (listener); }

void ControlView::toggleSkin()
{
    configState.setProperty (ConfigProperties::isDark, !ConfigProperties::isDarkSkin (configState), nullptr);
}

void ControlView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == configState && property == ConfigProperties::isDark)
        refreshSkinButtonImages();
}

void ControlView::refreshSkinButtonImages()
{
    const auto& image = ConfigProperties::isDarkSkin (configState) ? darkModeImage : lightModeImage;
    setButtonImage (skinButton, image, juce::Colours::white.withAlpha (0.05f), juce::Colours::black.withAlpha (0.05f));
}

void ControlView::resized()
{
    const auto s = (double) getWidth() / designWidth;

    modeLabel.setBounds ((modeLabelArea * s).getSmallestIntegerContainer());
    infoButton.setBounds ((infoButtonArea * s).getSmallestIntegerContainer());
    helpButton.setBounds ((helpButtonArea * s).getSmallestIntegerContainer());
    skinButton.setBounds (juce::roundToInt (skinButtonArea.getX() * s), juce::roundToInt (skinButtonArea.getY() * s),
                          juce::roundToInt (skinButtonArea.getWidth() * s),
                          juce::roundToInt (skinButtonArea.getHeight() * s));
}

} // namespace velnor
