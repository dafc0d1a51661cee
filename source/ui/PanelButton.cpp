#include "PanelButton.h"

#include "HeadTrackingIndicators.h"

namespace velnor
{

PanelButton::PanelButton (const juce::String& name, std::function<bool()> lit, std::function<juce::Path (juce::Rectangle<float>)> shape,
                          float symbolInset)
    : juce::Button (name), isLit (std::move (lit)), symbol (std::move (shape)), inset (symbolInset)
{
    setTooltip (name);
    refresh();
    startTimerHz (4);
}

PanelButton::~PanelButton() { stopTimer(); }

void PanelButton::refresh()
{
    const auto lit = isLit != nullptr && isLit();

    if (lit != shownLit)
    {
        shownLit = lit;
        repaint();
    }
}

void PanelButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto bounds = getLocalBounds().toFloat().reduced (1.5f);
    g.setColour (HeadTrackingButton::paintRoundButton (g, bounds, shownLit, isHighlighted, isDown));
    g.fillPath (symbol (bounds.reduced (bounds.getWidth() * inset)));
}

} // namespace velnor
