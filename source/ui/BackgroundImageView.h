#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

/** Fills the window with the skin image that the "isDark" property of the configuration tree
    selects, and follows that property wherever it is changed from. */
class BackgroundImageView final : public juce::Component, private juce::ValueTree::Listener
{
public:
    /** The tree must outlive the view: the listener registration lives on this very handle. */
    explicit BackgroundImageView (juce::ValueTree& configState);
    ~BackgroundImageView() override;

    void paint (juce::Graphics& g) override;

    /** The size of the skin artwork, from which the editor derives its aspect ratio and scale. */
    int getSkinWidth() const noexcept { return lightSkin.getWidth(); }
    int getSkinHeight() const noexcept { return lightSkin.getHeight(); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::Image lightSkin;
    juce::Image darkSkin;
    juce::ValueTree& configState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImageView)
};

} // namespace velnor
