#include "ApvtsManager.h"

#include "ParameterIDs.h"
#include "ParameterRanges.h"
#include "UnautomatableParameter.h"
#include "layouts/SpeakerLayoutCatalogue.h"

namespace velnor
{

namespace
{
    juce::StringArray layoutChoices (int& defaultIndex)
    {
        juce::StringArray names;
        defaultIndex = 0;

        for (const auto& layout : selectableLayouts())
        {
            if (layout.id == SpeakerLayoutID::stereo)
                defaultIndex = names.size();

            names.add (layout.name);
        }

        return names;
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ApvtsManager::createParameterLayout()
{
    auto tarnOn = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParameterIDs::tarnOn, ParameterIDs::versionHint }, ParameterIDs::tarnOn, true);

    auto masterGain = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::masterGain, ParameterIDs::versionHint },
        ParameterIDs::masterGain,
        juce::NormalisableRange<float> (ParameterRanges::minimumGainDb, ParameterRanges::maximumGainDb, 0.0f, 1.0f),
        0.0f,
        juce::AudioParameterFloatAttributes()
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 1) + " dB"; }));

    int defaultLayoutIndex = 0;
    auto choices = layoutChoices (defaultLayoutIndex);
    auto channelConfig = std::make_unique<UnautomatableParameter<juce::AudioParameterChoice>> (
        juce::ParameterID { ParameterIDs::channelConfig, ParameterIDs::versionHint },
        ParameterIDs::channelConfig, choices, defaultLayoutIndex);

    auto headTracking = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParameterIDs::headTracking, ParameterIDs::versionHint }, ParameterIDs::headTracking, false);

    // On by default: a correction the user chooses is heard at once, and without one the switch
    // changes nothing.
    auto headphoneEq = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParameterIDs::headphoneEq, ParameterIDs::versionHint }, ParameterIDs::headphoneEq, true);

    // The whole room by default: what the plug-in always played.
    auto room = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ParameterIDs::room, ParameterIDs::versionHint },
        ParameterIDs::room,
        juce::NormalisableRange<float> (ParameterRanges::minimumRoomPercent, ParameterRanges::maximumRoomPercent, 0.0f, 1.0f),
        ParameterRanges::maximumRoomPercent,
        juce::AudioParameterFloatAttributes()
            .withLabel ("%")
            .withStringFromValueFunction ([] (float value, int) { return juce::String (juce::roundToInt (value)) + " %"; })
            .withValueFromStringFunction ([] (const juce::String& text) { return text.retainCharacters ("-+.0123456789").getFloatValue(); }));

    const auto angle = [] (const char* id, float range)
    {
        const juce::String degrees (juce::CharPointer_UTF8 ("\xc2\xb0"));

        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, ParameterIDs::versionHint }, id,
            juce::NormalisableRange<float> (-range, range, 0.0f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes()
                .withLabel (degrees)
                .withStringFromValueFunction ([degrees] (float value, int) { return juce::String (value, 1) + degrees; })
                .withValueFromStringFunction ([] (const juce::String& text) { return text.retainCharacters ("-+.0123456789").getFloatValue(); }));
    };

    auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("Group", "Global", "|",
                                                                        std::move (tarnOn),
                                                                        std::move (masterGain),
                                                                        std::move (channelConfig),
                                                                        std::move (headTracking),
                                                                        angle (ParameterIDs::headYaw, ParameterRanges::yawDegrees),
                                                                        angle (ParameterIDs::headPitch, ParameterRanges::pitchDegrees),
                                                                        angle (ParameterIDs::headRoll, ParameterRanges::rollDegrees),
                                                                        std::move (headphoneEq),
                                                                        std::move (room));
    return { std::move (group) };
}

ApvtsManager::ApvtsManager (juce::AudioProcessor& processor)
    : valueTreeState (processor, nullptr, "Parameters", createParameterLayout())
{
}

juce::RangedAudioParameter* ApvtsManager::find (const juce::String& id) const
{
    return valueTreeState.getParameter (id);
}

template <typename ParameterType>
ParameterType& ApvtsManager::findAs (const juce::String& id) const
{
    // A reference cast: a parameter of another type throws std::bad_cast.
    return dynamic_cast<ParameterType&> (*find (id));
}

float ApvtsManager::getValue (const juce::String& id) const
{
    if (auto* parameter = find (id))
        return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue()));

    return 0.0f;
}

int ApvtsManager::getIntValue (const juce::String& id) const
{
    return juce::roundToInt (getValue (id));
}

float ApvtsManager::getNormalisedValue (const juce::String& id) const
{
    if (auto* parameter = find (id))
        return parameter->getValue();

    return 0.0f;
}

juce::String ApvtsManager::getValueText (const juce::String& id) const
{
    if (auto* parameter = find (id))
        return parameter->getCurrentValueAsText();

    return {};
}

float ApvtsManager::getDefaultNormalisedValue (const juce::String& id) const
{
    if (auto* parameter = find (id))
        return parameter->getDefaultValue();

    return 0.0f;
}

bool ApvtsManager::getBoolValue (const juce::String& id) const
{
    return getNormalisedValue (id) != 0.0f;
}

void ApvtsManager::addParameterListener (const juce::String& id, juce::AudioProcessorValueTreeState::Listener* listener)
{
    valueTreeState.addParameterListener (id, listener);
}

void ApvtsManager::removeParameterListener (const juce::String& id, juce::AudioProcessorValueTreeState::Listener* listener)
{
    valueTreeState.removeParameterListener (id, listener);
}

void ApvtsManager::setValue (const juce::String& id, float value)
{
    if (auto* parameter = find (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void ApvtsManager::setIntValue (const juce::String& id, int value)
{
    if (find (id) != nullptr)
        findAs<juce::AudioParameterInt> (id) = value;
}

void ApvtsManager::setChoiceByText (const juce::String& id, const juce::String& text)
{
    if (find (id) == nullptr)
        return;

    auto& choice = findAs<juce::AudioParameterChoice> (id);
    const auto index = choice.choices.indexOf (text);

    if (index >= 0)
        choice = index;
}

void ApvtsManager::setChoiceIndex (const juce::String& id, int index)
{
    if (find (id) != nullptr)
        findAs<juce::AudioParameterChoice> (id) = index;
}

void ApvtsManager::beginGesture (const juce::String& id)
{
    if (auto* parameter = find (id))
        parameter->beginChangeGesture();
}

void ApvtsManager::endGesture (const juce::String& id)
{
    if (auto* parameter = find (id))
        parameter->endChangeGesture();
}

void ApvtsManager::setNormalisedValue (const juce::String& id, float value)
{
    if (auto* parameter = find (id))
        parameter->setValueNotifyingHost (value);
}

void ApvtsManager::setBoolValue (const juce::String& id, bool value)
{
    setNormalisedValue (id, value ? 1.0f : 0.0f);
}

} // namespace velnor
