#include "ChoicePanel.h"

#include "HeadTrackingView.h"

namespace velnor
{

ChoicePanel::ChoicePanel (const juce::String& backText, const juce::String& chooseTitle, const juce::String& backTitle)
    : backButton (backText)
{
    for (auto* button : { &chooseButton, &backButton })
    {
        addAndMakeVisible (*button);
        PanelControls::styleButton (*button);
    }

    chooseButton.setTitle (chooseTitle);
    backButton.setTitle (backTitle);
    PanelControls::setUpCloseButton (closeButton, *this);
}

ChoicePanel::~ChoicePanel() { stopTimer(); }

void ChoicePanel::visibilityChanged()
{
    if (isVisible())
    {
        refresh();
        startTimerHz (4);
    }
    else
    {
        stopTimer();
    }
}

bool ChoicePanel::showText (const juce::String& name, const juce::String& detail, bool isWarning)
{
    if (name == nameText && detail == detailText && isWarning == detailIsWarning)
        return false;

    nameText = name;
    detailText = detail;
    detailIsWarning = isWarning;
    repaint();
    return true;
}

void ChoicePanel::paintText (juce::Graphics& g, juce::Rectangle<int> nameArea, juce::Rectangle<int> detailArea, float textHeight,
                             float detailSquash) const
{
    g.setColour (juce::Colour (HeadTrackingView::Colours::title));
    g.setFont (juce::Font (textHeight, juce::Font::bold));
    g.drawFittedText (nameText, nameArea, juce::Justification::centredLeft, 1, 0.8f);

    g.setFont (juce::Font (textHeight));
    g.setColour (juce::Colour (detailIsWarning ? HeadTrackingView::Colours::warning : HeadTrackingView::Colours::text));
    g.drawFittedText (detailText, detailArea, juce::Justification::centredLeft, 1, detailSquash);
}

void ChoicePanel::openChooser (const juce::String& title, const juce::String& patterns, bool canChooseFolders,
                               std::function<void (const juce::File&)> chosen)
{
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns);
    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | (canChooseFolders ? juce::FileBrowserComponent::canSelectDirectories : 0);

    fileChooser->launchAsync (chooserFlags, [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
    {
        if (chooser.getResult().exists())
            chosen (chooser.getResult());
    });
}

} // namespace velnor
