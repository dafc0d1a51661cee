#pragma once

#include "SpeakerCatalogue.h"

namespace velnor
{

/** The renderable layouts; a layout's id is also its choice index in "Channel Config". */
enum class SpeakerLayoutID : std::int32_t
{
    invalid = -1,
    stereo, lcr, quadraphonic, quadraphonicSW, surround50, surround51, hexagonal, hexagonalSW,
    surround70, surround71, octagonal, octagonalSW, cube, cubeSW, surround90, surround91,
    surround504Tp30, surround514Tp30, surround504Tp45, surround514Tp45,
    surround5041, surround5141, surround5051, surround5151,
    surround702, surround712, surround704Tp30, surround714Tp30, surround704Tp45, surround714Tp45,
    surround7051, surround7151, surround706, surround716, surround904, surround914, surround906, surround916,
    surround220, surround222, lfe, lfe2ch,
    ambisonic1, ambisonic2, ambisonic3
};

constexpr int numSelectableLayouts = 45;

/** A layout: its speakers in channel order under a unique display name. An Ambisonic layout's
    "speakers" are the scene's channels in ACN order, which the renderer decodes onto virtual
    loudspeakers; it has no speaker of its own to solo or mute. */
struct SpeakerLayoutDefinition
{
    SpeakerLayoutID id = SpeakerLayoutID::invalid;
    std::vector<SpeakerDefinition> speakers;
    juce::String name;
    int ambisonicOrder = 0; // 0: a loudspeaker layout

    bool isAmbisonic() const noexcept { return ambisonicOrder > 0; }
};

using SpeakerLayoutCatalogue = std::vector<SpeakerLayoutDefinition>;
using SpeakerLayoutList = std::vector<SpeakerLayoutDefinition>;

/** The process-wide catalogue: the invalid layout followed by the 45 layouts, in id order. */
const SpeakerLayoutCatalogue& getSpeakerLayoutCatalogue();

/** The layout with this id, or the invalid layout. */
const SpeakerLayoutDefinition& findLayout (SpeakerLayoutID id);

/** The first layout whose display name equals the text exactly, or the invalid layout. */
const SpeakerLayoutDefinition& findLayoutByName (const juce::String& name);

/** Copies of all 45 layouts in id order (the position in the list equals the id). */
SpeakerLayoutList selectableLayouts();

/** Copies of the layouts with at most this many speakers, in id order. */
SpeakerLayoutList layoutsFittingChannels (int numChannels);

/** The Ambisonic layout of this order (1 to 3), or the invalid layout. */
const SpeakerLayoutDefinition& findAmbisonicLayout (int order);

/** The layout whose speakers the Ambisonic layouts are decoded onto: the measured room's
    full-range speakers of the 22.2 layout. */
constexpr SpeakerLayoutID ambisonicDecodingLayout = SpeakerLayoutID::surround222;

constexpr SpeakerLayoutID toLayoutId (int index) noexcept { return static_cast<SpeakerLayoutID> (index); }
constexpr int toIndex (SpeakerLayoutID id) noexcept { return static_cast<int> (id); }

} // namespace velnor
