#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velnor
{

/** A round button over the speaker diagram that opens a panel: a symbol on the head button's
    face, so that the buttons read as a row on either skin, lit while what the panel chooses is
    in use (asked a few times a second on the message thread). */
class PanelButton : public juce::Button, private juce::Timer
{
public:
    /** symbol: the shape drawn in the face's symbol colour, for a box of the face's size;
        inset: how much of the face's width stays free around it, on each side. */
    PanelButton (const juce::String& name, std::function<bool()> isLit, std::function<juce::Path (juce::Rectangle<float>)> symbol,
                 float inset);
    ~PanelButton() override;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    bool isShowingLit() const noexcept { return shownLit; }

    /** Reads the state now; the timer does it too. */
    void refresh();

private:
    void timerCallback() override { refresh(); }

    const std::function<bool()> isLit;
    const std::function<juce::Path (juce::Rectangle<float>)> symbol;
    const float inset;
    bool shownLit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};

} // namespace velnor
