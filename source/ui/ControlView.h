#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

/** Told when the info or the help button is pressed; the editor decides what they do. */
class ControlViewListener
{
public:
    virtual void infoButtonClicked() = 0;
    virtual void helpButtonClicked() = 0;

protected:
    ~ControlViewListener() = default;
};

/** The strip along the bottom of the centre panel: the skin switch with its caption and the
    info and help buttons. Its empty area lets clicks through to the speaker diagram below. */
class ControlView final : public juce::Component, private juce::ValueTree::Listener
{
public:
    /** Takes its own handle on the processor's configuration tree. */
    explicit ControlView (juce::ValueTree configState);
    ~ControlView() override;

    void addListener (ControlViewListener* listener);
    void removeListener (ControlViewListener* listener);

    void resized() override;

    /** Design units: the view is this many wide, whatever its pixel size. */
    static constexpr double designWidth = 377.0;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void refreshSkinButtonImages();
    void toggleSkin();

    juce::ValueTree configState;
    juce::Label modeLabel;
    juce::ImageButton skinButton{"Skin"};
    juce::ImageButton infoButton{"Info"};
    juce::ImageButton helpButton{"Help"};
    juce::Image lightModeImage;
    juce::Image darkModeImage;
    juce::Array<ControlViewListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlView)
};

} // namespace velnor
