#pragma once

namespace velnor::ParameterIDs
{
    /** The three host parameters, in the order of the processor's parameter list. */
    inline constexpr const char* tarnOn = "Tarn On";
    inline constexpr const char* masterGain = "Master Gain";
    inline constexpr const char* channelConfig = "Channel Config";

    inline constexpr int versionHint = 1;

    /** Positions in the processor's flat parameter list, which the main chain relies on. */
    inline constexpr int tarnOnIndex = 0;
    inline constexpr int masterGainIndex = 1;
    inline constexpr int channelConfigIndex = 2;
}
