#pragma once

#include "Lv2HostFeatures.h"
#include "Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <array>
#include <memory>
#include <vector>

namespace velnor
{
class AudioPluginAudioProcessor;
}

namespace velnor::lv2
{

/** One plug-in instance as a host sees it, standing in front of the framework client's own
    instance, which does the work: it gives that instance the features it requires when the host
    lacks them, event buffers when the host connects none, runs no longer than it was promised,
    and, at the first activation in a host that restored no state, the setting ports' values,
    which it gives the plug-in directly: the plug-in makes itself known when the framework's
    client creates it.
    A host with every feature connected to every port gets the framework's behaviour unchanged.

    Threads: as the LV2 interface says of each call (run on the audio thread, the others not). */
class Lv2Instance
{
public:
    /** Nothing when the framework's client refuses to create its instance. */
    static std::unique_ptr<Lv2Instance> create (const LV2_Descriptor& framework, double sampleRate,
                                                const char* bundlePath, const LV2_Feature* const* hostFeatures);
    ~Lv2Instance();

    void connect (std::uint32_t port, void* data);
    void activate();
    void run (std::uint32_t numFrames);
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                           const LV2_Feature* const* features);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
                              const LV2_Feature* const* features);

    /** The framework client's own instance, which its editor reaches through instance access. */
    LV2_Handle frameworkInstance() const noexcept { return inner; }

private:
    Lv2Instance (const LV2_Descriptor& framework, LV2_Handle inner, AudioPluginAudioProcessor* processor,
                 std::unique_ptr<HostFeatures> features);

    void applySettingPorts();
    void runInPieces (std::uint32_t numFrames, std::uint32_t maxFrames);
    void prepareOwnEventOutput() noexcept;

    const LV2_Descriptor& framework;
    std::unique_ptr<HostFeatures> features;
    LV2_Handle inner;
    AudioPluginAudioProcessor* const processor;  // the framework instance's, which it owns
    const LV2_State_Interface* frameworkState = nullptr;

    /** An empty input sequence and room for one run's output, for hosts that connect no event
        ports. */
    std::vector<std::uint64_t> ownEventsIn, ownEventsOut;
    LV2_URID sequenceType = 0;
    void* hostEventsIn = nullptr;
    void* hostEventsOut = nullptr;

    std::array<float*, Ports::numSpeakerInputs + Ports::numEarOutputs> audio{};
    std::array<const float*, Ports::numSettings> settingPorts{};

    bool settingPortsConsidered = false;
    bool restoredSinceActivation = false;
};

} // namespace velnor::lv2
