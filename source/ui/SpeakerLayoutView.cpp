#include "SpeakerLayoutView.h"

#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "parameters/SpeakerActivityManager.h"
#include "session/AmbisonicInputSession.h"

namespace velnor
{

namespace
{
    const char* const normalisationNames[] = { "SN3D", "N3D", "FuMa" };
    const char* const orderNames[] = { "", "1st", "2nd", "3rd" };
} // namespace

SpeakerLayoutView::SpeakerLayoutView (ApvtsManager& parameters, SpeakerActivityManager& activityManager,
                                      AmbisonicInputSession* ambisonicSession)
    : apvtsManager (parameters), activity (activityManager), ambisonicInput (ambisonicSession)
{
    normalisationBox.setName ("Ambisonic normalisation");
    normalisationBox.setTooltip ("How the input's channels are scaled: AmbiX is SN3D");

    for (int kind = 0; kind < 3; ++kind)
        normalisationBox.addItem (normalisationNames[kind], kind + 1);

    normalisationBox.onChange = [this]
    {
        if (ambisonicInput != nullptr && normalisationBox.getSelectedId() > 0)
            ambisonicInput->setNormalisation (static_cast<AmbisonicNormalisation> (normalisationBox.getSelectedId() - 1));
    };
    addChildComponent (normalisationBox);

    if (ambisonicInput != nullptr)
        ambisonicInput->addChangeListener (this);

    apvtsManager.addParameterListener (ParameterIDs::channelConfig, this);
    activity.addListener (this);
    rebuild();
}

SpeakerLayoutView::~SpeakerLayoutView()
{
    if (ambisonicInput != nullptr)
        ambisonicInput->removeChangeListener (this);

    apvtsManager.removeParameterListener (ParameterIDs::channelConfig, this);
    activity.removeListener (this);
}

void SpeakerLayoutView::showNormalisation()
{
    if (ambisonicInput == nullptr)
        return;

    normalisationBox.setItemEnabled (3, shownOrder == 1);
    normalisationBox.setSelectedId ((int) ambisonicInput->getNormalisation() + 1, juce::dontSendNotification);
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

    // An Ambisonic scene shows where it is heard from: the full-range speakers it is decoded to.
    const auto& shown = layout.isAmbisonic() ? findLayout (ambisonicDecodingLayout) : layout;

    for (const auto& speaker : shown.speakers)
    {
        if (layout.isAmbisonic() && speaker.isLfe != 0)
            continue;

        auto button = std::make_unique<SpeakerUI> (layout.id, speaker, activity);
        addAndMakeVisible (*button);
        speakerButtons.push_back (std::move (button));
    }

    shownOrder = layout.ambisonicOrder;
    orderText = layout.isAmbisonic() ? juce::String (orderNames[juce::jlimit (0, 3, shownOrder)]) + " order Ambisonics\non "
                                           + juce::String ((int) speakerButtons.size()) + " virtual speakers"
                                     : juce::String();
    normalisationBox.setVisible (layout.isAmbisonic() && ambisonicInput != nullptr);
    showNormalisation();

    resized();
}

void SpeakerLayoutView::paint (juce::Graphics& g)
{
    if (orderText.isEmpty())
        return;

    const auto s = (float) getHeight() / diagramHeight;
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.8f));
    g.setFont (juce::Font (11.0f * s));
    g.drawFittedText (orderText, juce::Rectangle<float> (9.0f * s, 6.0f * s, 110.0f * s, 30.0f * s).toNearestInt(),
                      juce::Justification::topLeft, 2, 1.0f);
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

    // The corner left of the front speakers, clear of every layout's icons.
    normalisationBox.setBounds (juce::roundToInt (8.0f * s), juce::roundToInt (38.0f * s), juce::roundToInt (70.0f * s),
                                juce::roundToInt (20.0f * s));
}

} // namespace velnor
