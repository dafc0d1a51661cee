#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velnor::ConfigProperties
{
/** The type of the processor's per-project editor configuration tree. */
inline const juce::Identifier type{"ConfigState"};

/** The skin choice in the processor's "ConfigState" tree: true selects the dark skin. */
inline const juce::Identifier isDark{"isDark"};

/** Head tracking's OSC input: the UDP port (an int, 9000 by default) and whether each axis of
    the tracker is flipped (bools, off by default). */
inline const juce::Identifier oscPort{"oscPort"};
inline const juce::Identifier flipYaw{"flipYaw"};
inline const juce::Identifier flipPitch{"flipPitch"};
inline const juce::Identifier flipRoll{"flipRoll"};

/** Whether head trackers' UDP inputs listen on every network interface (true) or on this
    computer's loopback interface only (false, the default, and what sessions from before it
    open with). */
inline const juce::Identifier listenOnNetwork{"listenOnNetwork"};

/** Head tracking's other inputs and their settings: the opentrack UDP port (an int, 4242 by
    default); which OSC addresses count (an int: 0 any prefix, the default; 1 the prefix in
    oscPrefix only; 2 ADM-OSC's listener); the MIDI device opened directly (its name, none by
    default); what 14-bit controllers carry (an int: 0 yaw, pitch and roll, 1 a quaternion);
    what MIDI message recentres (an int: 0 none, 1 a note, 2 a controller, and its number).
    And the conditioning: the drift pull (degrees per second, 0 off) and the smoothing's time
    constant (ms, 0 off). */
inline const juce::Identifier opentrackPort{"opentrackPort"};
inline const juce::Identifier oscPreset{"oscPreset"};
inline const juce::Identifier oscPrefix{"oscPrefix"};
inline const juce::Identifier midiDevice{"midiDevice"};
inline const juce::Identifier midiControllers{"midiControllers"};
inline const juce::Identifier recentreMidiKind{"recentreMidiKind"};
inline const juce::Identifier recentreMidiNumber{"recentreMidiNumber"};
inline const juce::Identifier driftPull{"driftPull"};
inline const juce::Identifier smoothing{"smoothing"};

/** The listener's own head-related set, when the session has one: the SOFA file's name, the
    SHA-256 of its bytes (hexadecimal) and where the file was when it was chosen. */
inline const juce::Identifier personalSetName{"personalSetName"};
inline const juce::Identifier personalSetDigest{"personalSetDigest"};
inline const juce::Identifier personalSetPath{"personalSetPath"};

/** The correction for the listener's headphones, when the session has one: the file's name,
    the SHA-256 of its bytes (hexadecimal) and where the file was when it was chosen. */
inline const juce::Identifier headphoneEqName{"headphoneEqName"};
inline const juce::Identifier headphoneEqDigest{"headphoneEqDigest"};
inline const juce::Identifier headphoneEqPath{"headphoneEqPath"};

/** How an Ambisonic layout's input is normalised (an int, an AmbisonicNormalisation: 0 SN3D,
    the AmbiX default and what sessions from before it open with; 1 N3D; 2 FuMa, first order). */
inline const juce::Identifier ambisonicNormalisation{"ambisonicNormalisation"};

/** The listener's own measured room, when the session has one: the SOFA file's or the folder's
    name, the SHA-256 of what the set reader was given (the file's bytes, or the folder's WAV
    files gathered as one block) and where it was when it was chosen. */
inline const juce::Identifier ownRoomName{"ownRoomName"};
inline const juce::Identifier ownRoomDigest{"ownRoomDigest"};
inline const juce::Identifier ownRoomPath{"ownRoomPath"};

inline bool isDarkSkin (const juce::ValueTree& configState)
{
    return static_cast<bool> (configState.getProperty (isDark, false));
}
} // namespace velnor::ConfigProperties
