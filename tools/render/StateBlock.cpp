#include "StateBlock.h"

#include "session/ConfigProperties.h"
#include "core/PluginState.h"
#include "parameters/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor::render
{

namespace
{
    const juce::Identifier hostStateTag { "VST3PluginState" };
    const juce::Identifier componentTag { "IComponent" };

    juce::String documentText (const juce::XmlElement& element)
    {
        juce::MemoryOutputStream stream (2048);
        element.writeTo (stream);
        return stream.toUTF8();
    }

    std::unique_ptr<juce::XmlElement> parameterTree (const PluginSettings& settings)
    {
        auto parameters = std::make_unique<juce::XmlElement> ("Parameters");

        const auto add = [&] (const char* id, double value)
        {
            auto* parameter = parameters->createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", value);
        };

        add (ParameterIDs::tarnOn, settings.rendererOn ? 1.0 : 0.0);
        add (ParameterIDs::masterGain, (double) settings.gainDb);
        add (ParameterIDs::channelConfig, (double) toIndex (settings.layout.id));
        add (ParameterIDs::headTracking, settings.head.has_value() ? 1.0 : 0.0);

        const auto head = settings.head.value_or (HeadAngles {});
        add (ParameterIDs::headYaw, wrapDegrees (head.yaw));
        add (ParameterIDs::headPitch, head.pitch);
        add (ParameterIDs::headRoll, head.roll);
        add (ParameterIDs::headphoneEq, settings.headphoneEq != nullptr ? 1.0 : 0.0);
        add (ParameterIDs::room, (double) settings.roomPercent);
        return parameters;
    }

    /** Only the rendered layout: the plug-in keeps the flags of layouts the state leaves out. */
    std::unique_ptr<juce::XmlElement> speakerActivity (const PluginSettings& settings)
    {
        auto activity = std::make_unique<juce::XmlElement> ("SPEAKER-ACTIVITY");
        auto* layout = activity->createNewChildElement ("SPEAKER-LAYOUT");
        layout->setAttribute ("LABEL", settings.layout.name);

        for (size_t i = 0; i < settings.layout.speakers.size(); ++i)
        {
            auto* speaker = layout->createNewChildElement ("SPEAKER");
            speaker->setAttribute ("LABEL", settings.layout.speakers[i].label);
            speaker->setAttribute ("ACTIVE", settings.activeSpeakers[i] ? 1 : 0);
        }

        return activity;
    }

    std::unique_ptr<juce::XmlElement> pluginStateIn (const juce::MemoryBlock& hostedState)
    {
        const auto host = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize());
        const auto* component = host != nullptr ? host->getChildByName (componentTag) : nullptr;

        if (component == nullptr)
            return nullptr;

        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (component->getAllSubText()))
            return nullptr;

        // The plug-in client may append data of its own after the block; the length field says
        // where ours ends.
        return PluginState::read (block.getData(), block.getSize());
    }
} // namespace

namespace StateBlock
{
    juce::MemoryBlock create (const PluginSettings& settings)
    {
        juce::XmlElement state ("PluginState");
        state.setAttribute ("Velnor_Tarnwell_Version", PluginState::version);
        state.setAttribute ("ProcessorState", documentText (*parameterTree (settings)));
        state.setAttribute ("SpeakerActivity", documentText (*speakerActivity (settings)));

        // No head-tracker port: the file's orientations alone turn the head, whatever a tracker
        // on this machine happens to send.
        juce::XmlElement config (ConfigProperties::type);
        config.setAttribute (ConfigProperties::oscPort, 0);
        config.setAttribute (ConfigProperties::ambisonicNormalisation, (int) settings.ambisonicNormalisation);

        if (settings.personalSet != nullptr)
        {
            config.setAttribute (ConfigProperties::personalSetName, settings.personalSet->getName());
            config.setAttribute (ConfigProperties::personalSetDigest, settings.personalSet->getDigest());
            config.setAttribute (ConfigProperties::personalSetPath, settings.personalSetFile.getFullPathName());
        }
        if (settings.ownRoom != nullptr)
        {
            config.setAttribute (ConfigProperties::ownRoomName, settings.ownRoom->getName());
            config.setAttribute (ConfigProperties::ownRoomDigest, settings.ownRoom->getDigest());
            config.setAttribute (ConfigProperties::ownRoomPath, settings.ownRoomSource.getFullPathName());
        }
        if (settings.headphoneEq != nullptr)
        {
            config.setAttribute (ConfigProperties::headphoneEqName, settings.headphoneEq->getName());
            config.setAttribute (ConfigProperties::headphoneEqDigest, settings.headphoneEq->getDigest());
            config.setAttribute (ConfigProperties::headphoneEqPath, settings.headphoneEqFile.getFullPathName());
        }

        state.setAttribute ("ConfigState", documentText (config));

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    juce::MemoryBlock wrapForHostedInstance (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement host (hostStateTag);
        host.createNewChildElement (componentTag)->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (host, block);
        return block;
    }

    std::vector<bool> readSpeakerActivity (const juce::MemoryBlock& hostedState, const SpeakerLayoutDefinition& layout)
    {
        const auto state = pluginStateIn (hostedState);
        const auto activity = state != nullptr ? juce::parseXML (state->getStringAttribute ("SpeakerActivity")) : nullptr;

        if (activity == nullptr)
            return {};

        for (auto* element : activity->getChildWithTagNameIterator ("SPEAKER-LAYOUT"))
        {
            if (element->getStringAttribute ("LABEL") != layout.name)
                continue;

            std::vector<bool> flags;

            for (const auto& speaker : layout.speakers)
            {
                const auto* stored = element->getChildByAttribute ("LABEL", speaker.label);

                if (stored == nullptr)
                    return {};

                flags.push_back (stored->getBoolAttribute ("ACTIVE"));
            }

            return flags;
        }

        return {};
    }
} // namespace StateBlock

} // namespace velnor::render
