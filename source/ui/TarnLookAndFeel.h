#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velnor
{

/** The process-wide look and feel. A label picks its text style by a tag in its component name:
    "@default-draw", "@title", "@indicator" or "@control" (first match wins). */
class TarnLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    TarnLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The text colour a label of this name is drawn in; its own colour when it has no tag. */
    static juce::Colour labelColourFor (const juce::String& componentName, juce::Colour ownColour);

    /** The font height a label of this height is drawn with. */
    static int labelFontHeight (int labelHeight) noexcept;

    struct Colours
    {
        static constexpr juce::uint32 labelText = 0xff726a72;
        static constexpr juce::uint32 titleText = 0xff222222;
        static constexpr juce::uint32 indicatorText = 0xffff9898;
        static constexpr juce::uint32 controlText = 0xff9ba6af;
        static constexpr juce::uint32 buttonInk = 0xff222222;
        static constexpr juce::uint32 buttonInkDisabled = 0xff7c7c7c;
        static constexpr juce::uint32 buttonFillNormal = 0x00ffffff;
        static constexpr juce::uint32 textEditorOutline = 0xff222222;
        static constexpr juce::uint32 alertBackground = 0xffe5eaf0;
        static constexpr juce::uint32 alertText = 0xff222222;
        static constexpr juce::uint32 alertOutline = 0x00ffffff;

        static juce::Colour buttonFillHovered() { return juce::Colours::white.withAlpha (0.05f); }
        static juce::Colour buttonFillPressed() { return juce::Colours::black.withAlpha (0.2f); }
    };
};

/** The alert window the look and feel creates; it adds nothing of its own. */
class TarnAlertWindow final : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;
};

} // namespace velnor
