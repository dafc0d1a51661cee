#pragma once

#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

class SpeakerActivityManager;

/** One speaker of the shown layout as an icon button. It asks the activity manager on every
    paint rather than caching the state, and only the opaque part of its icon takes clicks. */
class SpeakerUI final : public juce::Component
{
public:
    SpeakerUI (SpeakerLayoutID layoutId, SpeakerDefinition speaker, SpeakerActivityManager& activity);

    const SpeakerDefinition& getSpeaker() const noexcept { return speaker; }
    SpeakerLayoutID getLayoutId() const noexcept { return layoutId; }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    /** Shift adds the speaker; a plain click solos it, or brings every speaker back when it
        already is the only one playing. A virtual speaker that an Ambisonic layout's scene is
        decoded to (a speaker of another layout shown for an Ambisonic one) is drawn on and
        takes no clicks. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    /** A copy of the icon with every pixel's brightness raised by the hover factor (capped at
        full brightness; hue, saturation and alpha kept). */
    static juce::Image createHoverImage (const juce::Image& icon);

    static constexpr float hoverBrightness = 1.7f;
    static constexpr int hitAlphaThreshold = 128;

private:
    bool isSpeakerActive() const;

    SpeakerLayoutID layoutId;
    SpeakerDefinition speaker;
    bool isVirtual = false;
    juce::Image activeImage;
    juce::Image activeHoverImage;
    juce::Image inactiveImage;
    juce::Image inactiveHoverImage;
    SpeakerActivityManager& activity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerUI)
};

} // namespace velnor
