#include "TarnLookAndFeel.h"

namespace velnor
{

TarnLookAndFeel::TarnLookAndFeel()
{
    setColour (juce::Label::textColourId, juce::Colour (Colours::labelText));
}

juce::Colour TarnLookAndFeel::labelColourFor (const juce::String& componentName, juce::Colour ownColour)
{
    if (componentName.contains ("@title"))
        return juce::Colour (Colours::titleText);

    if (componentName.contains ("@indicator"))
        return juce::Colour (Colours::indicatorText);

    if (componentName.contains ("@control"))
        return juce::Colour (Colours::controlText);

    return ownColour;
}

int TarnLookAndFeel::labelFontHeight (int labelHeight) noexcept
{
    return (int) ((float) labelHeight * 0.84210527f * 1.1f);
}

void TarnLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto ownColour = label.findColour (juce::Label::textColourId);
    const auto name = label.getName();

    if (name.contains ("@default-draw"))
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    g.setColour (labelColourFor (name, ownColour));
    g.setFont (juce::Font ((float) labelFontHeight (label.getHeight()), juce::Font::plain));
    g.drawText (label.getText(), label.getLocalBounds().toFloat(), label.getJustificationType(), true);
}

juce::Font TarnLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return juce::Font ((float) buttonHeight * 0.36363637f * 1.1f, juce::Font::plain);
}

void TarnLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (juce::Colour (button.isEnabled() ? Colours::buttonInk : Colours::buttonInkDisabled));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void TarnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds();
    const auto area = juce::Rectangle<int> (bounds.getX() + 2, bounds.getY() + 2,
                                            juce::jmax (0, bounds.getWidth() - 4),
                                            juce::jmax (0, bounds.getHeight() - 4)).toFloat();
    const auto cornerSize = area.getHeight() * 0.5f;
    const auto enabled = button.isEnabled();

    auto fill = juce::Colour (Colours::buttonFillNormal);

    if (enabled && down)
        fill = Colours::buttonFillPressed();
    else if (enabled && highlighted)
        fill = Colours::buttonFillHovered();

    g.setColour (fill);
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (juce::Colour (enabled ? Colours::buttonInk : Colours::buttonInkDisabled));
    g.drawRoundedRectangle (area, cornerSize, 2.0f);
}

void TarnLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.setColour (juce::Colour (Colours::textEditorOutline));
    g.drawRect (editor.getLocalBounds(), 2);
}

juce::AlertWindow* TarnLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                       const juce::String& button1, const juce::String& button2,
                                                       const juce::String& button3, juce::MessageBoxIconType iconType,
                                                       int numButtons, juce::Component* associatedComponent)
{
    auto* window = new TarnAlertWindow (title, message, iconType, associatedComponent);
    window->setOpaque (false);
    window->setColour (juce::AlertWindow::textColourId, juce::Colour (Colours::alertText));
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (Colours::alertBackground));
    window->setColour (juce::AlertWindow::outlineColourId, juce::Colour (Colours::alertOutline));

    const juce::String* labels[] = { &button1, &button2, &button3 };

    for (int index = 0; index < juce::jmin (numButtons, 3); ++index)
        window->addButton (*labels[index], index);

    return window;
}

} // namespace velnor
