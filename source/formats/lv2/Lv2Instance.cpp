#include "Lv2Instance.h"

#include "Lv2StartupSettings.h"

#include "core/PluginProcessor.h"

#include <algorithm>
#include <utility>

namespace velnor::lv2
{

namespace
{
    // The framework's client writes every changed parameter and a few more events per run.
    constexpr size_t eventOutputBytes = 32768;
} // namespace

std::unique_ptr<Lv2Instance> Lv2Instance::create (const LV2_Descriptor& framework, double sampleRate,
                                                  const char* bundlePath, const LV2_Feature* const* hostFeatures)
{
    auto features = std::make_unique<HostFeatures> (hostFeatures);

    // The framework's client creates the plug-in on this thread, within this call.
    AudioPluginAudioProcessor::takeInstanceCreatedOnThisThread();
    auto* inner = framework.instantiate (&framework, sampleRate, bundlePath, features->get());
    auto* processor = AudioPluginAudioProcessor::takeInstanceCreatedOnThisThread();

    if (inner == nullptr)
        return nullptr;

    return std::unique_ptr<Lv2Instance> (new Lv2Instance (framework, inner, processor, std::move (features)));
}

Lv2Instance::Lv2Instance (const LV2_Descriptor& frameworkDescriptor, LV2_Handle frameworkHandle,
                          AudioPluginAudioProcessor* createdProcessor, std::unique_ptr<HostFeatures> completedFeatures)
    : framework (frameworkDescriptor), features (std::move (completedFeatures)), inner (frameworkHandle),
      processor (createdProcessor)
{
    frameworkState = static_cast<const LV2_State_Interface*> (framework.extension_data (LV2_STATE__interface));

    auto& urids = features->urids();
    sequenceType = urids.map (urids.handle, LV2_ATOM__Sequence);

    ownEventsIn.assign (sizeof (LV2_Atom_Sequence) / sizeof (std::uint64_t) + 1, 0);
    auto* input = reinterpret_cast<LV2_Atom_Sequence*> (ownEventsIn.data());
    input->atom.size = sizeof (LV2_Atom_Sequence_Body);
    input->atom.type = sequenceType;

    ownEventsOut.assign (eventOutputBytes / sizeof (std::uint64_t), 0);
    prepareOwnEventOutput();

    framework.connect_port (inner, Ports::eventsIn, ownEventsIn.data());
    framework.connect_port (inner, Ports::eventsOut, ownEventsOut.data());
}

Lv2Instance::~Lv2Instance() { framework.cleanup (inner); }

void Lv2Instance::connect (std::uint32_t port, void* data)
{
    if (port < Ports::eventsIn)
    {
        audio[port] = static_cast<float*> (data);
        framework.connect_port (inner, port, data);
    }
    else if (port == Ports::eventsIn)
    {
        hostEventsIn = data;
        framework.connect_port (inner, port, data != nullptr ? data : ownEventsIn.data());
    }
    else if (port == Ports::eventsOut)
    {
        hostEventsOut = data;
        framework.connect_port (inner, port, data != nullptr ? data : ownEventsOut.data());
    }
    else if (port < Ports::firstSetting)
    {
        framework.connect_port (inner, port, data);
    }
    else if (port < Ports::count)
    {
        settingPorts[port - Ports::firstSetting] = static_cast<const float*> (data);
    }
}

void Lv2Instance::activate()
{
    framework.activate (inner);

    // A state restored off the framework's message thread is adopted there, later; a project
    // that a host loads and plays at once must sound as stored from its first block, as it does
    // through VST 3, where the host's next prepare adopts it. The restore has set what the
    // chain is built from already.
    if (std::exchange (restoredSinceActivation, false) && processor != nullptr)
        processor->adoptSettingsNow();

    if (! std::exchange (settingPortsConsidered, true))
        applySettingPorts();
}

void Lv2Instance::applySettingPorts()
{
    if (processor == nullptr)
        return;

    std::vector<Setting> settings;

    for (std::uint32_t i = 0; i < Ports::numSettings; ++i)
        if (settingPorts[i] != nullptr)
            settings.push_back ({Ports::settings[i].parameterId, (double) *settingPorts[i]});

    if (! settings.empty())
        applySettings (*processor, settings);
}

void Lv2Instance::prepareOwnEventOutput() noexcept
{
    // The framework's client takes the buffer's size from the atom, as a host sets it.
    auto* output = reinterpret_cast<LV2_Atom*> (ownEventsOut.data());
    output->size = (std::uint32_t) (eventOutputBytes - sizeof (LV2_Atom));
    output->type = 0;
}

void Lv2Instance::run (std::uint32_t numFrames)
{
    if (hostEventsOut == nullptr)
        prepareOwnEventOutput();

    const auto maxFrames = features->maxRunToEnforce();

    if (maxFrames == 0 || numFrames <= maxFrames)
        framework.run (inner, numFrames);
    else
        runInPieces (numFrames, maxFrames);
}

void Lv2Instance::runInPieces (std::uint32_t numFrames, std::uint32_t maxFrames)
{
    // The host's events go with the first piece; the framework's replies to it land in the
    // host's buffer, later pieces' in ours.
    for (std::uint32_t done = 0; done < numFrames; done += maxFrames)
    {
        if (done > 0)
        {
            framework.connect_port (inner, Ports::eventsIn, ownEventsIn.data());
            framework.connect_port (inner, Ports::eventsOut, ownEventsOut.data());
            prepareOwnEventOutput();

            for (std::uint32_t port = 0; port < audio.size(); ++port)
                if (audio[port] != nullptr)
                    framework.connect_port (inner, port, audio[port] + done);
        }

        framework.run (inner, std::min (maxFrames, numFrames - done));
    }

    for (std::uint32_t port = 0; port < audio.size(); ++port)
        framework.connect_port (inner, port, audio[port]);

    framework.connect_port (inner, Ports::eventsIn, hostEventsIn != nullptr ? hostEventsIn : ownEventsIn.data());
    framework.connect_port (inner, Ports::eventsOut, hostEventsOut != nullptr ? hostEventsOut : ownEventsOut.data());
}

void Lv2Instance::deactivate() { framework.deactivate (inner); }

LV2_State_Status Lv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                                    const LV2_Feature* const* stateFeatures)
{
    return frameworkState != nullptr ? frameworkState->save (inner, store, handle, flags, stateFeatures)
                                     : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status Lv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                       std::uint32_t flags, const LV2_Feature* const* stateFeatures)
{
    // A host with a project of its own has the last word; the setting ports then stay unused.
    settingPortsConsidered = true;
    restoredSinceActivation = true;
    return frameworkState != nullptr ? frameworkState->restore (inner, retrieve, handle, flags, stateFeatures)
                                     : LV2_STATE_ERR_UNKNOWN;
}

} // namespace velnor::lv2
