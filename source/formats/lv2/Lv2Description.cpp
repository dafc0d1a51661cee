#include "Lv2Description.h"

#include "Lv2Ports.h"
#include "layouts/SpeakerLayoutCatalogue.h"

// The parameters' names in the description must be the very ones the framework's client maps at
// run time; they come from its own helper.
#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include <cmath>
#include <map>
#include <utility>

namespace velnor::lv2
{

namespace
{
    const juce::String pluginUri (JucePlugin_LV2URI);

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String number (double value)
    {
        if (std::abs (value - std::round (value)) < 1.0e-9)
            return juce::String ((juce::int64) std::round (value));

        return juce::String (value, 6).trimCharactersAtEnd ("0");
    }

    /** The parameter's name in the plug-in's namespace, as the framework's client maps it. */
    juce::String parameterIri (const juce::AudioProcessorParameter& parameter)
    {
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
        const auto id = withId != nullptr ? withId->paramID : juce::String (parameter.getParameterIndex());
        return juce::lv2_shared::sanitiseStringAsTtlName (juce::URL::addEscapeChars (id, true));
    }

    const juce::AudioProcessorParameterWithID* findParameter (juce::AudioProcessor& processor, const juce::String& id)
    {
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
                withId != nullptr && withId->paramID == id)
                return withId;

        return nullptr;
    }

    double plainValue (const juce::AudioProcessorParameter& parameter, float normalised)
    {
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter))
            return ranged->convertFrom0to1 (normalised);

        return normalised;
    }

    /** Default, minimum, maximum and the named steps of a discrete parameter, in its own units
        (the framework's client writes the steps normalised, which hosts then show against the
        wrong range). */
    juce::String describeValues (const juce::AudioProcessorParameter& parameter, const juce::String& indent)
    {
        juce::String text;
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
        const auto minimum = ranged != nullptr ? ranged->getNormalisableRange().start : 0.0f;
        const auto maximum = ranged != nullptr ? ranged->getNormalisableRange().end : 1.0f;

        text << indent << "lv2:default " << number (plainValue (parameter, parameter.getDefaultValue())) << " ;\n"
             << indent << "lv2:minimum " << number (minimum) << " ;\n"
             << indent << "lv2:maximum " << number (maximum) << " ;\n";

        const auto numSteps = parameter.getNumSteps();

        if (parameter.isDiscrete() && numSteps >= 2 && numSteps < 1000)
        {
            text << indent << "lv2:scalePoint ";

            for (int step = 0; step < numSteps; ++step)
            {
                const auto normalised = (float) step / (float) (numSteps - 1);
                text << (step > 0 ? " , " : "") << "[ rdfs:label " << quoted (parameter.getText (normalised, 1024))
                     << " ; rdf:value " << number (plainValue (parameter, normalised)) << " ]";
            }

            text << " ;\n";
        }

        return text;
    }

    juce::String parameterGroupSymbol (const juce::AudioProcessorParameterGroup& group)
    {
        return "paramgroup_" + juce::lv2_shared::sanitiseStringAsTtlName (group.getID());
    }

    /** Each parameter's top-level group below the tree's root, if it has one. */
    std::map<const juce::AudioProcessorParameter*, const juce::AudioProcessorParameterGroup*>
    topLevelGroups (const juce::AudioProcessor& processor)
    {
        std::map<const juce::AudioProcessorParameter*, const juce::AudioProcessorParameterGroup*> groups;

        for (auto* group : processor.getParameterTree().getSubgroups (false))
            for (auto* parameter : group->getParameters (true))
                groups[parameter] = group;

        return groups;
    }

    /** The port-group designation of a 22.2 speaker, for those the port-group vocabulary has
        a name for (it has one LFE channel and nothing above or below the ear plane). */
    const char* designationOf (SpeakerID speaker)
    {
        static constexpr std::pair<SpeakerID, const char*> designations[] {
            { SpeakerID::FL45, LV2_PORT_GROUPS__left },
            { SpeakerID::FR45, LV2_PORT_GROUPS__right },
            { SpeakerID::FC, LV2_PORT_GROUPS__center },
            { SpeakerID::LFEL40, LV2_PORT_GROUPS__lowFrequencyEffects },
            { SpeakerID::BL135, LV2_PORT_GROUPS__rearLeft },
            { SpeakerID::BR135, LV2_PORT_GROUPS__rearRight },
            { SpeakerID::FLc22p5, LV2_PORT_GROUPS__centerLeft },
            { SpeakerID::FRc22p5, LV2_PORT_GROUPS__centerRight },
            { SpeakerID::BC180, LV2_PORT_GROUPS__rearCenter },
            { SpeakerID::SiL90, LV2_PORT_GROUPS__sideLeft },
            { SpeakerID::SiR90, LV2_PORT_GROUPS__sideRight },
        };

        for (const auto& [id, designation] : designations)
            if (id == speaker)
                return designation;

        return nullptr;
    }

    juce::String prefixes()
    {
        return "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
               "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
               "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
               "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
               "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
               "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
               "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
               "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
               "@prefix plug:  <" +
               pluginUri +
               ":> .\n"
               "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
               "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
               "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
               "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
               "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
               "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
               "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";
    }

    juce::String describeParameters (const juce::AudioProcessor& processor)
    {
        juce::String text;
        const auto groups = topLevelGroups (processor);

        for (auto* parameter : processor.getParameters())
        {
            text << "plug:" << parameterIri (*parameter) << "\n"
                 << "\ta lv2:Parameter ;\n"
                 << "\trdfs:label " << quoted (parameter->getName (1024)) << " ;\n";

            if (const auto group = groups.find (parameter); group != groups.end())
                text << "\tpg:group plug:" << parameterGroupSymbol (*group->second) << " ;\n";

            text << "\trdfs:range atom:Float ;\n" << describeValues (*parameter, "\t") << ".\n\n";
        }

        for (auto* group : processor.getParameterTree().getSubgroups (false))
            text << "plug:" << parameterGroupSymbol (*group) << "\n"
                 << "\ta pg:Group ;\n"
                 << "\tlv2:symbol " << quoted (parameterGroupSymbol (*group)) << " ;\n"
                 << "\tlv2:name " << quoted (group->getName()) << " .\n\n";

        text << "plug:input_group_1\n"
                "\ta pg:InputGroup ;\n"
                "\tlv2:symbol \"input_group_1\" ;\n"
                "\tlv2:name \"Speakers (22.2ch channel order)\" .\n\n"
                "plug:output_group_1\n"
                "\ta pg:OutputGroup , pg:StereoGroup ;\n"
                "\tlv2:symbol \"output_group_1\" ;\n"
                "\tlv2:name \"Ears\" .\n\n";
        return text;
    }

    juce::String describeAudioPorts()
    {
        juce::String text;
        const auto& speakers = findLayout (SpeakerLayoutID::surround222).speakers;

        for (std::uint32_t port = 0; port < Ports::numSpeakerInputs; ++port)
        {
            text << "\t\ta lv2:InputPort , lv2:AudioPort ;\n"
                 << "\t\tlv2:index " << (int) port << " ;\n"
                 << "\t\tlv2:symbol \"audio_in_" << (int) port + 1 << "\" ;\n"
                 << "\t\tlv2:name " << quoted (speakers[port].label) << " ;\n"
                 << "\t\tpg:group plug:input_group_1 ;\n";

            if (const auto* designation = designationOf (speakers[port].id))
                text << "\t\tlv2:designation <" << designation << "> ;\n";

            text << "\t] , [\n";
        }

        const char* const ears[][2]{{"Left ear", "left"}, {"Right ear", "right"}};

        for (std::uint32_t ear = 0; ear < Ports::numEarOutputs; ++ear)
            text << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
                 << "\t\tlv2:index " << (int) (Ports::firstEarOutput + ear) << " ;\n"
                 << "\t\tlv2:symbol \"audio_out_" << (int) ear + 1 << "\" ;\n"
                 << "\t\tlv2:name " << quoted (ears[ear][0]) << " ;\n"
                 << "\t\tpg:group plug:output_group_1 ;\n"
                 << "\t\tlv2:designation pg:" << ears[ear][1] << " ;\n"
                 << "\t] , [\n";

        return text;
    }

    juce::String describeFrameworkPorts (const juce::AudioProcessor& processor)
    {
        // As the framework's client sizes them: room for every parameter at once, and more.
        const auto eventBytes = processor.getParameters().size() * 72 + 8192;

        juce::String text;
        text << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
                "\t\tatom:bufferType atom:Sequence ;\n"
                "\t\tatom:supports "
             << (processor.acceptsMidi() ? "midi:MidiEvent , " : "")
             << "patch:Message , time:Position ;\n"
                "\t\trsz:minimumSize "
             << eventBytes
             << " ;\n"
                "\t\tlv2:designation lv2:control ;\n"
                "\t\tlv2:index "
             << (int) Ports::eventsIn
             << " ;\n"
                "\t\tlv2:symbol \"in\" ;\n"
                "\t\tlv2:name \"In\" ;\n"
                "\t\tlv2:portProperty lv2:connectionOptional ;\n"
                "\t] , [\n"
                "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
                "\t\tatom:bufferType atom:Sequence ;\n"
                "\t\tatom:supports patch:Message ;\n"
                "\t\trsz:minimumSize "
             << eventBytes
             << " ;\n"
                "\t\tlv2:designation lv2:control ;\n"
                "\t\tlv2:index "
             << (int) Ports::eventsOut
             << " ;\n"
                "\t\tlv2:symbol \"out\" ;\n"
                "\t\tlv2:name \"Out\" ;\n"
                "\t\tlv2:portProperty lv2:connectionOptional ;\n"
                "\t] , [\n"
                "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
                "\t\tlv2:designation lv2:latency ;\n"
                "\t\tlv2:index "
             << (int) Ports::latency
             << " ;\n"
                "\t\tlv2:symbol \"latency\" ;\n"
                "\t\tlv2:name \"Latency\" ;\n"
                "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
                "\t\tunits:unit units:frame ;\n"
                "\t] , [\n"
                "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                "\t\tlv2:designation lv2:freeWheeling ;\n"
                "\t\tlv2:index "
             << (int) Ports::freeWheeling
             << " ;\n"
                "\t\tlv2:symbol \"freeWheeling\" ;\n"
                "\t\tlv2:name \"Free Wheeling\" ;\n"
                "\t\tlv2:default 0 ;\n"
                "\t\tlv2:minimum 0 ;\n"
                "\t\tlv2:maximum 1 ;\n"
                "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
                "\t] , [\n"
                "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                "\t\tlv2:designation lv2:enabled ;\n"
                "\t\tlv2:index "
             << (int) Ports::enabled
             << " ;\n"
                "\t\tlv2:symbol \"enabled\" ;\n"
                "\t\tlv2:name \"Enabled\" ;\n"
                "\t\tlv2:default 1 ;\n"
                "\t\tlv2:minimum 0 ;\n"
                "\t\tlv2:maximum 1 ;\n"
                "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";
        return text;
    }

    juce::Result describeSettingPorts (juce::AudioProcessor& processor, juce::String& text)
    {
        for (std::uint32_t i = 0; i < Ports::numSettings; ++i)
        {
            const auto& setting = Ports::settings[i];
            const auto* parameter = findParameter (processor, setting.parameterId);

            if (parameter == nullptr)
                return juce::Result::fail (juce::String ("no parameter \"") + setting.parameterId + "\" for port " +
                                           setting.symbol);

            const auto isChoice = parameter->isDiscrete() && ! parameter->isBoolean();

            text << "\t] , [\n"
                 << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
                 << "\t\tlv2:index " << (int) (Ports::firstSetting + i) << " ;\n"
                 << "\t\tlv2:symbol " << quoted (setting.symbol) << " ;\n"
                 << "\t\tlv2:name " << quoted (parameter->getName (1024)) << " ;\n"
                 << "\t\trdfs:comment "
                 << quoted (juce::String ("Sets \"") + setting.parameterId +
                            "\" when the plug-in is first activated, unless the host restored "
                            "a state of its own, which then has the last word.")
                 << " ;\n"
                 << describeValues (*parameter, "\t\t")
                 << "\t\tlv2:portProperty lv2:connectionOptional , pprop:notOnGUI , pprop:notAutomatic"
                 << (parameter->isBoolean() ? " , lv2:toggled" : "")
                 << (isChoice ? " , lv2:integer , lv2:enumeration" : "") << " ;\n";
        }

        return juce::Result::ok();
    }

    juce::String describePlugin (const juce::AudioProcessor& processor)
    {
        const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
        const auto part = [&] (int fromBack) { return version[version.size() - fromBack].getIntValue(); };

        juce::String text;
        text << "<" << pluginUri << ">\n"
             << "\ta lv2:Plugin , lv2:SpatialPlugin ;\n"
             << "\tdoap:name " << quoted (JucePlugin_Name) << " ;\n"
             << "\tdoap:description " << quoted (JucePlugin_Desc) << " ;\n"
             << "\tlv2:minorVersion " << part (2) << " ;\n"
             << "\tlv2:microVersion " << part (1) << " ;\n"
             << "\tdoap:maintainer [\n"
             << "\t\ta foaf:Person ;\n"
             << "\t\tfoaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
             << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
             << "\t\tfoaf:mbox <mailto:" << JucePlugin_ManufacturerEmail << "> ;\n"
             << "\t] ;\n"
             << "\tdoap:release [\n"
             << "\t\ta doap:Version ;\n"
             << "\t\tdoap:revision " << quoted (JucePlugin_VersionString) << " ;\n"
             << "\t] ;\n";

        if (processor.hasEditor())
            text << "\tui:ui <" << pluginUri << ":UI> ;\n";

        // The entry points make up for these when the host lacks them (Lv2HostFeatures).
        text << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
                "\tlv2:extensionData state:interface ;\n"
                "\topts:supportedOption bufs:maxBlockLength ;\n"
                "\tpg:mainInput plug:input_group_1 ;\n"
                "\tpg:mainOutput plug:output_group_1 ;\n";

        juce::StringArray iris;

        for (auto* parameter : processor.getParameters())
            iris.add ("plug:" + parameterIri (*parameter));

        if (! iris.isEmpty())
            text << "\tpatch:writable " << iris.joinIntoString (" , ") << " ;\n"
                 << "\tpatch:readable " << iris.joinIntoString (" , ") << " ;\n";

        return text;
    }
} // namespace

juce::Result writePluginDescription (juce::AudioProcessor& processor, const juce::File& file)
{
    if (processor.getTotalNumInputChannels() != (int) Ports::numSpeakerInputs ||
        processor.getTotalNumOutputChannels() != (int) Ports::numEarOutputs)
        return juce::Result::fail ("the processor's buses no longer match the LV2 ports");

    if (processor.producesMidi())
        return juce::Result::fail ("the LV2 description has no MIDI output");

    juce::String text;
    text << prefixes() << describeParameters (processor) << describePlugin (processor) << "\tlv2:port [\n"
         << describeAudioPorts() << describeFrameworkPorts (processor);

    if (const auto result = describeSettingPorts (processor, text); result.failed())
        return result;

    text << "\t] .\n";

    return file.replaceWithText (text, false, false, "\n")
               ? juce::Result::ok()
               : juce::Result::fail ("could not write " + file.getFullPathName());
}

} // namespace velnor::lv2
