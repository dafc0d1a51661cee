#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velnor
{

/** What the panels that choose a file of the listener's own have in common (the headphones
    panel, the room panel): Choose… and a button back to none or the built-in one, a close
    button, a name line and a detail line that says what went wrong in the warning colour, and a
    refresh a few times a second while the panel shows. Message thread. */
class ChoicePanel : public juce::Component, private juce::Timer
{
public:
    ~ChoicePanel() override;

    /** Reads the session now; a timer does it while the panel shows. */
    virtual void refresh() = 0;

    const juce::String& getNameText() const noexcept { return nameText; }
    const juce::String& getDetailText() const noexcept { return detailText; }
    bool isShowingWarning() const noexcept { return detailIsWarning; }

    juce::Button& getChooseButton() noexcept { return chooseButton; }

protected:
    /** backText names the button back to none or the built-in one; the titles are what
        assistive technology reads for the two buttons. */
    ChoicePanel (const juce::String& backText, const juce::String& chooseTitle, const juce::String& backTitle);

    /** What the name and detail lines say; true where that changed (the panel then repaints). */
    bool showText (const juce::String& name, const juce::String& detail, bool isWarning);

    /** Draws the two lines, the detail in the warning colour where it is one. */
    void paintText (juce::Graphics& g, juce::Rectangle<int> nameArea, juce::Rectangle<int> detailArea, float textHeight,
                    float detailSquash) const;

    /** Asks for a file (or a folder too) and hands what the user picked to `chosen`. */
    void openChooser (const juce::String& title, const juce::String& patterns, bool canChooseFolders,
                      std::function<void (const juce::File&)> chosen);

    juce::TextButton chooseButton { juce::String (juce::CharPointer_UTF8 ("Choose\xe2\x80\xa6")) };
    juce::TextButton backButton;
    juce::ImageButton closeButton { "Close" };

private:
    void timerCallback() override { refresh(); }
    void visibilityChanged() override;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String nameText, detailText;
    bool detailIsWarning = false;
};

} // namespace velnor
