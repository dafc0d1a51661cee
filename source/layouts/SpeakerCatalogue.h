#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velnor
{

/** Every loudspeaker kind the plug-in knows; the values are the catalogue order. */
enum class SpeakerID : std::int32_t
{
    invalid = -1,
    C, L30, R30, L45, R45, HL30, HR30, Ls110, Rs110, Lss110, Rss110, Lrs150, Rrs150,
    HLs110, HRs110, Ltr135, Rtr135, Ltf45, Rtf45, Ltm90, Rtm90, T0, HC0, Lw55, Rw55,
    SL90, SR90, BL135, BR135, BL150, BR150, BC180, BtFL, BtFR, BtBL, BtBR,
    TpFL, TpFR, TpBL, TpBR, FL45, FR45, FC, FLc22p5, FRc22p5, SiL90, SiR90,
    TpFL45, TpFR45, TpFC, TpC, TpBL135, TpBR135, TpSiL90, TpSiR90, TpBC180,
    BtFC0, BtFL45, BtFR45, LFE, LFEL40, LFER40,
    // The channels of an Ambisonic scene, in ACN order: signals, not speakers.
    ACN0, ACN1, ACN2, ACN3, ACN4, ACN5, ACN6, ACN7, ACN8, ACN9, ACN10, ACN11, ACN12, ACN13, ACN14, ACN15
};

/** One catalogue entry: a copyable value describing a loudspeaker and how the diagram draws it. */
struct SpeakerDefinition
{
    SpeakerID id = SpeakerID::invalid;

    /** The icon of an active speaker and of a muted one; decoded on first call, then cached. */
    std::function<juce::Image()> activeIcon = [] { return juce::Image(); };
    std::function<juce::Image()> inactiveIcon = [] { return juce::Image(); };

    /** Icon centre in diagram units (a view 480 units high), relative to the listener:
        x grows to the listener's right, y towards the back. */
    juce::Point<float> position;

    juce::String label;
    int isLfe = 0;

    /** Where the library's response for this speaker was measured from, in degrees: azimuth
        counter-clockwise from the front (positive to the listener's left), elevation upwards.
        Zero for the low-frequency speakers and the Ambisonic channels, which have no direction. */
    double azimuth = 0.0, elevation = 0.0;

    /** A channel of an Ambisonic scene: a signal, not a loudspeaker. */
    bool isAmbisonicChannel() const noexcept { return id >= SpeakerID::ACN0 && id <= SpeakerID::ACN15; }
};

using SpeakerCatalogue = std::vector<SpeakerDefinition>;

/** The process-wide catalogue: the invalid entry followed by the 62 speakers and the 16
    Ambisonic channels, in id order. */
const SpeakerCatalogue& getSpeakerCatalogue();

/** The entry with this id, or the invalid entry when there is none. */
const SpeakerDefinition& findSpeaker (SpeakerID id);

} // namespace velnor
