#pragma once

namespace velnor::ParameterRanges
{
    /** "Master Gain", in decibels; the bottom of the range mutes. */
    inline constexpr float minimumGainDb = -48.0f;
    inline constexpr float maximumGainDb = 12.0f;

    /** The most "Master Gain" applies: its factor stops at 2 (+6.02 dB), however high it is set. */
    inline constexpr float maximumGainFactor = 2.0f;

    /** "Head Yaw", "Head Pitch" and "Head Roll" run from minus to plus these, in degrees. */
    inline constexpr float yawDegrees = 180.0f;
    inline constexpr float pitchDegrees = 90.0f;
    inline constexpr float rollDegrees = 180.0f;

    /** "Room": how much of each response after its direct sound is heard, in percent. */
    inline constexpr float minimumRoomPercent = 0.0f;
    inline constexpr float maximumRoomPercent = 100.0f;
}
