#include "Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>

namespace velnor::test
{

TestUridMap::TestUridMap()
{
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<TestUridMap*> (handle)->map (uri); };
}

LV2_URID TestUridMap::map (const char* uri)
{
    return numbers.emplace (uri, (LV2_URID) numbers.size() + 1).first->second;
}

struct Lv2TestHost::World
{
    World() : world (lilv_world_new()) {}

    ~World()
    {
        for (auto* node : nodes)
            lilv_node_free (node);

        lilv_world_free (world);
    }

    LilvNode* uri (const char* text) { return nodes.emplace_back (lilv_new_uri (world, text)); }

    std::vector<LilvNode*> nodes;
    LilvWorld* world;

    JUCE_DECLARE_NON_COPYABLE (World)
};

namespace
{
    const juce::String stateKey = juce::String (JucePlugin_LV2URI) + ":StateString";
    constexpr size_t eventBytes = 65536;

    struct StateText
    {
        LV2_URID key, stringType;
        std::string text;
    };
} // namespace

Lv2TestHost::Lv2TestHost (const juce::File& bundle, double sampleRate, Setup setup)
    : world (std::make_unique<World>()), maxBlockLength (setup.maxBlockLength)
{
    auto* lilv = world->world;
    auto* bundleUri = lilv_new_file_uri (lilv, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (lilv, bundleUri);
    lilv_node_free (bundleUri);

    auto* pluginUri = lilv_new_uri (lilv, JucePlugin_LV2URI);
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilv), pluginUri);
    lilv_node_free (pluginUri);

    if (plugin == nullptr)
        return;

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    controls.assign (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());

    for (auto& value : controls)
        if (std::isnan (value))
            value = 0.0f;

    options.push_back ({LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlockLength),
                        urids.map (LV2_ATOM__Int), &maxBlockLength});
    options.push_back ({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

    featureStorage = {{LV2_URID__map, urids.feature()},
                      {LV2_OPTIONS__options, options.data()},
                      {LV2_BUF_SIZE__boundedBlockLength, nullptr}};

    for (auto& feature : featureStorage)
        features.push_back (&feature);

    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, setup.withFeatures ? features.data() : nullptr);

    if (instance == nullptr)
        return;

    eventsIn.assign (eventBytes / sizeof (std::uint64_t), 0);
    eventsOut.assign (eventBytes / sizeof (std::uint64_t), 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
    sequence->atom.type = urids.map (LV2_ATOM__Sequence);

    auto* inputClass = world->uri (LV2_CORE__InputPort);
    auto* audioClass = world->uri (LV2_CORE__AudioPort);
    auto* controlClass = world->uri (LV2_CORE__ControlPort);
    auto* atomClass = world->uri (LV2_ATOM__AtomPort);

    isAudioInput.assign (numPorts, false);
    isAudioOutput.assign (numPorts, false);

    for (std::uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
            (isInput ? isAudioInput : isAudioOutput)[index] = true;
        else if (lilv_port_is_a (plugin, port, controlClass))
            lilv_instance_connect_port (instance, index, &controls[index]);
        else if (lilv_port_is_a (plugin, port, atomClass) && setup.withFeatures)
            lilv_instance_connect_port (instance, index, isInput ? eventsIn.data() : eventsOut.data());
    }
}

Lv2TestHost::~Lv2TestHost()
{
    if (instance != nullptr)
        lilv_instance_free (instance);
}

void Lv2TestHost::setControl (const juce::String& symbol, float value)
{
    auto* node = lilv_new_string (world->world, symbol.toRawUTF8());

    if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, node))
        controls[lilv_port_get_index (plugin, port)] = value;

    lilv_node_free (node);
}

void Lv2TestHost::activate() { lilv_instance_activate (instance); }

void Lv2TestHost::deactivate() { lilv_instance_deactivate (instance); }

void Lv2TestHost::render (const juce::AudioBuffer<float>& speakers, juce::AudioBuffer<float>& ears, int start,
                          int numFrames)
{
    if ((int) silence.size() < numFrames)
        silence.assign ((size_t) numFrames, 0.0f);

    int input = 0, output = 0;

    for (std::uint32_t index = 0; index < isAudioInput.size(); ++index)
    {
        if (isAudioInput[index])
        {
            auto* data = input < speakers.getNumChannels() ? const_cast<float*> (speakers.getReadPointer (input, start))
                                                           : silence.data();
            lilv_instance_connect_port (instance, index, data);
            ++input;
        }
        else if (isAudioOutput[index])
        {
            lilv_instance_connect_port (instance, index, ears.getWritePointer (output++, start));
        }
    }

    auto* eventOutput = reinterpret_cast<LV2_Atom*> (eventsOut.data());
    eventOutput->size = (std::uint32_t) (eventBytes - sizeof (LV2_Atom));
    eventOutput->type = urids.map (LV2_ATOM__Chunk);

    lilv_instance_run (instance, (std::uint32_t) numFrames);
}

juce::AudioBuffer<float> Lv2TestHost::renderAll (const juce::AudioBuffer<float>& speakers, int blockSize)
{
    juce::AudioBuffer<float> ears (2, speakers.getNumSamples());
    ears.clear();

    for (int start = 0; start < speakers.getNumSamples(); start += blockSize)
        render (speakers, ears, start, juce::jmin (blockSize, speakers.getNumSamples() - start));

    return ears;
}

juce::MemoryBlock Lv2TestHost::saveState()
{
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    StateText stored{urids.map (stateKey.toRawUTF8()), urids.map (LV2_ATOM__String), {}};
    juce::MemoryBlock block;

    if (state == nullptr)
        return block;

    const auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                           std::uint32_t type, std::uint32_t) -> LV2_State_Status
    {
        auto& text = *static_cast<StateText*> (handle);

        if (key == text.key && type == text.stringType)
            text.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));

        return LV2_STATE_SUCCESS;
    };

    const LV2_Feature* const noFeatures[]{nullptr};
    state->save (lilv_instance_get_handle (instance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                 noFeatures);
    block.fromBase64Encoding (juce::String::fromUTF8 (stored.text.c_str()));
    return block;
}

void Lv2TestHost::restoreState (const juce::MemoryBlock& block)
{
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    StateText stored{urids.map (stateKey.toRawUTF8()), urids.map (LV2_ATOM__String),
                     block.toBase64Encoding().toStdString()};

    if (state == nullptr)
        return;

    const auto retrieve = [] (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                              std::uint32_t* flags) -> const void*
    {
        const auto& text = *static_cast<const StateText*> (handle);

        if (key != text.key)
            return nullptr;

        *size = text.text.size() + 1;
        *type = text.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return text.text.c_str();
    };

    const LV2_Feature* const noFeatures[]{nullptr};
    state->restore (lilv_instance_get_handle (instance), retrieve, &stored, 0, noFeatures);
}

} // namespace velnor::test
