#include "PluginState.h"

#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "parameters/SpeakerActivityManager.h"

#include <cmath>

namespace velnor::PluginState
{

namespace
{
    const juce::Identifier stateTag { "PluginState" };
    const juce::Identifier versionAttribute { "Velnor_Tarnwell_Version" };
    const juce::Identifier configAttribute { "ConfigState" };
    const juce::Identifier processorAttribute { "ProcessorState" };
    const juce::Identifier speakerActivityAttribute { "SpeakerActivity" };

    // Our documents nest three levels deep. The XML parser recurses once per level, so a
    // damaged or hostile block could otherwise exhaust the stack.
    constexpr int maxNestingDepth = 32;

    bool isNestedWithin (const juce::String& text, int maxDepth)
    {
        int depth = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p != '<')
                continue;

            const auto next = *(p + 1);

            if (next == '/')
            {
                --depth;
                continue;
            }

            if (next == '?' || next == '!')
                continue;

            auto end = p;
            while (! end.isEmpty() && *end != '>')
                ++end;

            if (end.isEmpty())
                return true; // unterminated: the parser will refuse it

            const auto selfClosing = *(end - 1) == '/';
            if (! selfClosing && ++depth > maxDepth)
                return false;

            p = end;
        }

        return true;
    }

    // The XML parser steps back over what it takes for the tail of a multi-byte character, so
    // a stray continuation byte next to an entity reference makes it read the same reference
    // forever. Our documents are always valid UTF-8.
    bool isValidUtf8 (const juce::String& text)
    {
        return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    }

    std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
    {
        return isValidUtf8 (text) && isNestedWithin (text, maxNestingDepth) ? juce::parseXML (text) : nullptr;
    }

    /** Leaves out parameter values that are not finite numbers, so those parameters take their
        defaults instead of poisoning the audio path. */
    juce::ValueTree withFiniteParameterValues (juce::ValueTree parameters)
    {
        for (int index = parameters.getNumChildren(); --index >= 0;)
        {
            const auto value = parameters.getChild (index).getProperty ("value");
            const auto number = value.isString() ? value.toString().trim().getDoubleValue() : (double) value;

            if (! std::isfinite (number) || (value.isString() && ! value.toString().trim().containsAnyOf ("0123456789")))
                parameters.removeChild (index, nullptr);
        }

        return parameters;
    }

    juce::String toDocumentText (const juce::XmlElement& element)
    {
        juce::MemoryOutputStream stream (2048);
        element.writeTo (stream);
        return stream.toUTF8();
    }

    std::unique_ptr<juce::XmlElement> parsePart (const juce::XmlElement& state, const juce::Identifier& attribute)
    {
        const auto text = state.getStringAttribute (attribute);
        return text.isNotEmpty() ? parseDocument (text) : nullptr;
    }
} // namespace

std::unique_ptr<juce::XmlElement> read (const void* data, size_t size)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || size <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0 || length >= ((size_t) 1 << 31))
        return nullptr;

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) juce::jmin (length, size - 8));
    return parseDocument (text);
}

juce::String configurationText (const juce::ValueTree& configState)
{
    const auto config = configState.createXml();
    return config != nullptr ? toDocumentText (*config) : juce::String();
}

std::unique_ptr<juce::XmlElement> create (const juce::ValueTree& configState,
                                          ApvtsManager& apvtsManager,
                                          const SpeakerActivityManager& speakerActivity)
{
    return create (configurationText (configState), apvtsManager, speakerActivity);
}

std::unique_ptr<juce::XmlElement> create (const juce::String& configuration,
                                          ApvtsManager& apvtsManager,
                                          const SpeakerActivityManager& speakerActivity)
{
    auto state = std::make_unique<juce::XmlElement> (stateTag);
    state->setAttribute (versionAttribute, version);

    if (configuration.isNotEmpty())
        state->setAttribute (configAttribute, configuration);

    if (auto parameters = apvtsManager.getValueTreeState().copyState().createXml())
        state->setAttribute (processorAttribute, toDocumentText (*parameters));

    state->setAttribute (speakerActivityAttribute, toDocumentText (*speakerActivity.toXml()));
    return state;
}

juce::ValueTree storedParameters (const juce::XmlElement& state)
{
    if (auto parameters = parsePart (state, processorAttribute))
        return withFiniteParameterValues (juce::ValueTree::fromXml (*parameters));

    return {};
}

juce::ValueTree parametersToRestore (const juce::XmlElement& state, const ApvtsManager& apvtsManager)
{
    auto parameters = storedParameters (state);

    if (! parameters.isValid())
        return parameters;

    const auto addDefaultIfMissing = [&] (const char* id)
    {
        if (parameters.getChildWithProperty ("id", id).isValid())
            return;

        if (const auto* parameter = apvtsManager.getValueTreeState().getParameter (id))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
            parameters.appendChild (child, nullptr);
        }
    };

    for (const auto* id : ParameterIDs::headTrackingParameters)
        addDefaultIfMissing (id);

    for (const auto* id : ParameterIDs::headphoneParameters)
        addDefaultIfMissing (id);

    for (const auto* id : ParameterIDs::roomParameters)
        addDefaultIfMissing (id);

    return parameters;
}

void setStoredParameter (juce::XmlElement& state, const juce::String& id, double value)
{
    auto parameters = parsePart (state, processorAttribute);

    if (parameters == nullptr)
        parameters = std::make_unique<juce::XmlElement> ("Parameters");

    auto* parameter = parameters->getChildByAttribute ("id", id);

    if (parameter == nullptr)
    {
        parameter = parameters->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
    }

    parameter->setAttribute ("value", value);
    state.setAttribute (processorAttribute, toDocumentText (*parameters));
}

void restoreConfiguration (const juce::XmlElement& state, juce::ValueTree& configState)
{
    if (state.hasAttribute (versionAttribute) && state.getStringAttribute (versionAttribute) != version)
        juce::Logger::outputDebugString ("Plugin versions are diffrent between program and stored setting.\n");

    // Only a configuration tree describes the configuration; anything else would wipe the skin.
    if (auto config = parsePart (state, configAttribute); config != nullptr && config->hasTagName (configState.getType()))
        configState.copyPropertiesFrom (juce::ValueTree::fromXml (*config), nullptr);
}

void takeConfiguration (juce::XmlElement& state, const juce::XmlElement& source, const juce::Identifier& configType)
{
    if (auto config = parsePart (source, configAttribute); config != nullptr && config->hasTagName (configType))
        state.setAttribute (configAttribute, toDocumentText (*config));
}

void restore (const juce::XmlElement& state,
              juce::ValueTree& configState,
              ApvtsManager& apvtsManager,
              SpeakerActivityManager& speakerActivity)
{
    restoreConfiguration (state, configState);

    if (auto parameters = parametersToRestore (state, apvtsManager); parameters.isValid())
        apvtsManager.getValueTreeState().replaceState (parameters);

    if (auto activity = storedSpeakerActivity (state))
        speakerActivity.restoreFromXml (*activity);
}

std::unique_ptr<juce::XmlElement> storedSpeakerActivity (const juce::XmlElement& state)
{
    return parsePart (state, speakerActivityAttribute);
}

juce::ValueTree storedConfiguration (const juce::XmlElement& state, const juce::Identifier& configType)
{
    if (auto config = parsePart (state, configAttribute); config != nullptr && config->hasTagName (configType))
        return juce::ValueTree::fromXml (*config);

    return {};
}

} // namespace velnor::PluginState
