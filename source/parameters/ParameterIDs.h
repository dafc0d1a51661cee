#pragma once

namespace velnor::ParameterIDs
{
    /** The host parameters, in the order of the processor's parameter list. New ones are only
        ever appended, so that stored sessions and hosts' parameter indices keep working. */
    inline constexpr const char* tarnOn = "Tarn On";
    inline constexpr const char* masterGain = "Master Gain";
    inline constexpr const char* channelConfig = "Channel Config";
    inline constexpr const char* headTracking = "Head Tracking";
    inline constexpr const char* headYaw = "Head Yaw";
    inline constexpr const char* headPitch = "Head Pitch";
    inline constexpr const char* headRoll = "Head Roll";
    inline constexpr const char* headphoneEq = "Headphone EQ";
    inline constexpr const char* room = "Room";

    inline constexpr int versionHint = 1;

    /** Positions in the processor's flat parameter list, which the main chain relies on. */
    inline constexpr int tarnOnIndex = 0;
    inline constexpr int masterGainIndex = 1;
    inline constexpr int channelConfigIndex = 2;
    inline constexpr int headTrackingIndex = 3;
    inline constexpr int headYawIndex = 4;
    inline constexpr int headPitchIndex = 5;
    inline constexpr int headRollIndex = 6;
    inline constexpr int headphoneEqIndex = 7;
    inline constexpr int roomIndex = 8;

    /** The parameters a stored state from before head tracking lacks; restoring such a state
        gives them their defaults (tracking off, facing forward). */
    inline constexpr const char* headTrackingParameters[] = { headTracking, headYaw, headPitch, headRoll };

    /** The parameter a stored state from before headphone corrections lacks; such a state has
        no correction, and restores it at its default. */
    inline constexpr const char* headphoneParameters[] = { headphoneEq };

    /** The parameter a stored state from before the room amount lacks; such a state plays the
        whole room, as it did. */
    inline constexpr const char* roomParameters[] = { room };
}
