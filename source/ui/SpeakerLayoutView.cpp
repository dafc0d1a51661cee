#include "SpeakerLayoutView.h"

#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "parameters/SpeakerActivityManager.h"

namespace velnor
{

SpeakerLayoutView::SpeakerLayoutView (ApvtsManager& parameters, SpeakerActivityManager& activityManager)
    : apvtsManager (parameters), activity (activityManager)
{
    apvtsManager.addParameterListener (ParameterIDs::channelConfig, this);
    activity.addListener (this);
    rebuild();
}

SpeakerLayoutView::~SpeakerLayoutView()
{
    apvtsManager.removeParameterListener (ParameterIDs::channelConfig, this);
    activity.removeListener (this);
}

void SpeakerLayoutView::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID != ParameterIDs::channelConfig)
        return;

    // Hosts may set the layout from any thread; the buttons are only touched on the message thread.
    triggerAsyncUpdate();
}

void SpeakerLayoutView::handleAsyncUpdate() { rebuild(); }

void SpeakerLayoutView::speakerActivityChanged (SpeakerLayoutID) { repaint(); }

void SpeakerLayoutView::rebuild()
{
    const auto& layout = findLayoutByName (apvtsManager.getValueText (ParameterIDs::channelConfig));

    // An unknown name keeps what is shown rather than leaving the diagram empty.
    if (layout.id == SpeakerLayoutID::invalid)
        return;

    for (auto& button : speakerButtons)
        removeChildComponent (button.get());

    speakerButtons.clear();

    for (const auto& speaker : layout.speakers)
    {
        auto button = std::make_unique<SpeakerUI> (layout.id, speaker, activity);
        addAndMakeVisible (*button);
        speakerButtons.push_back (std::move (button));
    }

    resized();
}

void SpeakerLayoutView::resized()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto s = height / diagramHeight;
    const auto left0 = width * 0.5f - s * buttonWidth * 0.5f;
    const auto top0 = height * 0.5f - s * listenerOffset - s * buttonHeight * 0.5f;

    for (auto& button : speakerButtons)
    {
        const auto position = button->getSpeaker().position;
        button->setBounds (juce::roundToInt (s * position.x + left0), juce::roundToInt (s * position.y + top0),
                           juce::roundToInt (s * buttonWidth), juce::roundToInt (s * buttonHeight));
    }
}

} // namespace velnor
