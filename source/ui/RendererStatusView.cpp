/*
 * Polls a callback for an error text and shows it on a plate, hiding itself while the text is
 * empty. refresh() compares the text with the stored message and touches visibility and painting
 * only on a change.
 */
#include "RendererStatusView.h"

#include "TarnLookAndFeel.h"

namespace velnor
{

RendererStatusView::RendererStatusView (std::function<juce::String()> errorReader)
    : readError (std::move (errorReader))
{
    // Clicks pass through to the views underneath, even while the notice is showing.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    // Reading once here shows an existing error without waiting for the first timer tick.
    refresh();
    startTimerHz (4);
}

RendererStatusView::~RendererStatusView()
{
    stopTimer();
}

void RendererStatusView::refresh()
{
    const auto latest = readError != nullptr ? readError() : juce::String();

    if (latest == message)
        return;

    message = latest;
    setVisible (message.isNotEmpty());
    repaint();
}

void RendererStatusView::paint (juce::Graphics& g)
{
    // Readable over either skin: light ink on a dark, rounded plate.
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = bounds.getHeight() * 0.2f;
    g.setColour (juce::Colour (TarnLookAndFeel::Colours::titleText).withAlpha (0.85f));
    g.fillRoundedRectangle (bounds, corner);

    g.setColour (juce::Colour (TarnLookAndFeel::Colours::indicatorText));
    // Half the height sizes the font because the text may wrap onto two lines.
    g.setFont (juce::Font ((float) TarnLookAndFeel::labelFontHeight (getHeight() / 2)));
    g.drawFittedText (message, getLocalBounds().reduced (juce::roundToInt (corner)), juce::Justification::centred, 2, 0.9f);
}

} // namespace velnor
