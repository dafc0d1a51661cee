#include "PluginState.h"

#include "parameters/ApvtsManager.h"
#include "parameters/SpeakerActivityManager.h"

namespace velnor::PluginState
{

namespace
{
    const juce::Identifier stateTag { "PluginState" };
    const juce::Identifier versionAttribute { "Velnor_Tarnwell_Version" };
    const juce::Identifier configAttribute { "ConfigState" };
    const juce::Identifier processorAttribute { "ProcessorState" };
    const juce::Identifier speakerActivityAttribute { "SpeakerActivity" };

    juce::String toDocumentText (const juce::XmlElement& element)
    {
        juce::MemoryOutputStream stream (2048);
        element.writeTo (stream);
        return stream.toUTF8();
    }

    std::unique_ptr<juce::XmlElement> parsePart (const juce::XmlElement& state, const juce::Identifier& attribute)
    {
        const auto text = state.getStringAttribute (attribute);
        return text.isNotEmpty() ? juce::parseXML (text) : nullptr;
    }
} // namespace

std::unique_ptr<juce::XmlElement> create (const juce::ValueTree& configState,
                                          ApvtsManager& apvtsManager,
                                          const SpeakerActivityManager& speakerActivity)
{
    auto state = std::make_unique<juce::XmlElement> (stateTag);
    state->setAttribute (versionAttribute, version);

    if (auto config = configState.createXml())
        state->setAttribute (configAttribute, toDocumentText (*config));

    if (auto parameters = apvtsManager.getValueTreeState().copyState().createXml())
        state->setAttribute (processorAttribute, toDocumentText (*parameters));

    state->setAttribute (speakerActivityAttribute, toDocumentText (*speakerActivity.toXml()));
    return state;
}

void restore (const juce::XmlElement& state,
              juce::ValueTree& configState,
              ApvtsManager& apvtsManager,
              SpeakerActivityManager& speakerActivity)
{
    if (state.hasAttribute (versionAttribute) && state.getStringAttribute (versionAttribute) != version)
        juce::Logger::outputDebugString ("Plugin versions are diffrent between program and stored setting.\n");

    if (auto config = parsePart (state, configAttribute))
        configState.copyPropertiesFrom (juce::ValueTree::fromXml (*config), nullptr);

    if (auto parameters = parsePart (state, processorAttribute))
        apvtsManager.getValueTreeState().replaceState (juce::ValueTree::fromXml (*parameters));

    if (auto activity = parsePart (state, speakerActivityAttribute))
        speakerActivity.restoreFromXml (*activity);
}

} // namespace velnor::PluginState
