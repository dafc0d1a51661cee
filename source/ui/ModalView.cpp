#include "ModalView.h"

namespace velnor
{

namespace
{
    // The panel's corner and shadow grow with the window; these are their sizes at a
    // reference width of 770 pixels.
    constexpr float referenceWidth = 770.0f;
    constexpr float cornerAtReference = 8.0f;
    constexpr float shadowRadiusAtReference = 20.0f;
} // namespace

ModalView::ModalView() { setWantsKeyboardFocus (true); }

ModalView::~ModalView()
{
    if (content != nullptr)
        content->removeComponentListener (this);
}

void ModalView::setContent (juce::Component* newContent)
{
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        removeChildComponent (content);
        content = nullptr;
    }

    if (newContent == nullptr)
        return;

    content = newContent;
    addAndMakeVisible (content);
    content->addComponentListener (this);
    content->toFront (true);
    resized();
}

void ModalView::show()
{
    jassert (content != nullptr);

    if (content != nullptr)
    {
        // The overlay is still hidden here, so the visibility callback below leaves it alone.
        content->setVisible (true);
        content->toFront (true);
    }

    setVisible (true);
    toFront (true);
    repaint();
}

void ModalView::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content)
        setVisible (false);
}

bool ModalView::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && closable)
    {
        setVisible (false);
        return true;
    }

    return false;
}

void ModalView::mouseDown (const juce::MouseEvent&)
{
    // Clicks on the content go to the content; only the dimmed area gets here.
    if (closable)
        setVisible (false);
}

void ModalView::resized()
{
    if (content == nullptr)
        return;

    const auto contentWidth = content->getWidth();
    const auto contentHeight = content->getHeight();
    content->setTopLeftPosition (getWidth() / 2 - contentWidth / 2, getHeight() / 2 - contentHeight / 2);
}

void ModalView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Colours::backdrop));

    if (content == nullptr)
        return;

    const auto width = (float) getWidth();
    const auto cornerSize = width * cornerAtReference / referenceWidth;

    juce::Path panel;
    panel.addRoundedRectangle (content->getBounds().toFloat(), cornerSize);

    const juce::DropShadow shadow (juce::Colour (Colours::shadow),
                                   juce::roundToInt (width * shadowRadiusAtReference / referenceWidth), {});
    shadow.drawForPath (g, panel);

    g.setColour (juce::Colour (Colours::panel));
    g.fillPath (panel);
}

} // namespace velnor
