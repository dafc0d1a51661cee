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
    surround220, surround222, lfe, lfe2ch
};

constexpr int numSelectableLayouts = 42;

/** A layout: its speakers in channel order under a unique display name. */
struct SpeakerLayoutDefinition
{
    SpeakerLayoutID id = SpeakerLayoutID::invalid;
    std::vector<SpeakerDefinition> speakers;
    juce::String name;
};

using SpeakerLayoutCatalogue = std::vector<SpeakerLayoutDefinition>;
using SpeakerLayoutList = std::vector<SpeakerLayoutDefinition>;

/** The process-wide catalogue: the invalid layout followed by the 42 layouts, in id order. */
const SpeakerLayoutCatalogue& getSpeakerLayoutCatalogue();

/** The layout with this id, or the invalid layout. */
const SpeakerLayoutDefinition& findLayout (SpeakerLayoutID id);

/** The first layout whose display name equals the text exactly, or the invalid layout. */
const SpeakerLayoutDefinition& findLayoutByName (const juce::String& name);

/** Copies of all 42 layouts in id order (the position in the list equals the id). */
SpeakerLayoutList selectableLayouts();

/** Copies of the layouts with at most this many speakers, in id order. */
SpeakerLayoutList layoutsFittingChannels (int numChannels);

constexpr SpeakerLayoutID toLayoutId (int index) noexcept { return static_cast<SpeakerLayoutID> (index); }
constexpr int toIndex (SpeakerLayoutID id) noexcept { return static_cast<int> (id); }

} // namespace velnor
