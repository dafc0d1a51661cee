#pragma once

#include "parameters/ParameterIDs.h"

#include <cstdint>
#include <iterator>

namespace velnor::lv2
{

/** The ports of the LV2 plug-in, by index. The framework's client numbers its own: one audio
    port per channel of the buses the processor is created with (the 22.2 input, the stereo
    output), then its event, latency, free-wheeling and enable ports. The setting ports are ours
    and come after all of them, so that indices and symbols never move. */
namespace Ports
{
    inline constexpr std::uint32_t numSpeakerInputs = 24;
    inline constexpr std::uint32_t numEarOutputs = 2;

    inline constexpr std::uint32_t firstEarOutput = numSpeakerInputs;
    inline constexpr std::uint32_t eventsIn = numSpeakerInputs + numEarOutputs;
    inline constexpr std::uint32_t eventsOut = eventsIn + 1;
    inline constexpr std::uint32_t latency = eventsIn + 2;
    inline constexpr std::uint32_t freeWheeling = eventsIn + 3;
    inline constexpr std::uint32_t enabled = eventsIn + 4;
    inline constexpr std::uint32_t firstSetting = eventsIn + 5;

    /** A control port that sets one parameter when the plug-in is first activated in a host
        that restored no state of its own (lv2apply and other hosts without a project). */
    struct SettingPort
    {
        const char* symbol;
        const char* parameterId;
    };

    /** New parameters may get a port at the end; an existing row never changes. */
    inline constexpr SettingPort settings[]{
        {"tarn_on", ParameterIDs::tarnOn},
        {"master_gain", ParameterIDs::masterGain},
        {"channel_config", ParameterIDs::channelConfig},
        {"head_tracking", ParameterIDs::headTracking},
        {"head_yaw", ParameterIDs::headYaw},
        {"head_pitch", ParameterIDs::headPitch},
        {"head_roll", ParameterIDs::headRoll},
    };

    inline constexpr std::uint32_t numSettings = (std::uint32_t) std::size (settings);
    inline constexpr std::uint32_t count = firstSetting + numSettings;
} // namespace Ports

} // namespace velnor::lv2
