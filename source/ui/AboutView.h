#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

/** The about panel: word mark, version, credits and the family logo, with a close button that
    hides the panel (and with it the overlay that presents it). It paints no background. */
class AboutView final : public juce::Component
{
public:
    AboutView();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The credits block, paragraphs separated by blank lines. */
    static juce::String getCreditsText();

    /** The version line, from the version the build registers with hosts. */
    static juce::String getVersionText();

    static constexpr int designWidth = 585;
    static constexpr int designHeight = 427;

private:
    juce::Image wordMark;
    juce::Image familyLogo;
    juce::ImageButton closeButton{"Close"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutView)
};

} // namespace velnor
