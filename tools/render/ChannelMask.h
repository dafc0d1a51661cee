#pragma once

#include "layouts/SpeakerLayoutCatalogue.h"

#include <optional>
#include <vector>

namespace velnor::render
{

/** The speaker positions of Microsoft's WAVE_FORMAT_EXTENSIBLE channel mask, in the order of its
    bits; a file with a mask carries its channels in this order. Other containers' channel maps
    (CAF's channel layouts, for one) name the same positions. */
enum class MaskPosition
{
    frontLeft,
    frontRight,
    frontCentre,
    lowFrequency,
    backLeft,
    backRight,
    frontLeftOfCentre,
    frontRightOfCentre,
    backCentre,
    sideLeft,
    sideRight,
    topCentre,
    topFrontLeft,
    topFrontCentre,
    topFrontRight,
    topBackLeft,
    topBackCentre,
    topBackRight
};

/** One position per channel of a file, in the file's channel order. */
using ChannelPositions = std::vector<MaskPosition>;

/** What a file's header says of its channels. */
struct FileChannels
{
    int count = 0;
    std::optional<ChannelPositions> positions;  // when the header names a position for every channel
    int numNamed = 0;                           // the channels it names a position for
    bool fromChannelLayout = false;             // a channel layout (CAF, AIFF) rather than a WAV channel mask
    bool ambisonicBFormat = false;              // a WAV of the Ambisonic B-format subtype (first order, FuMa)

    /** What the header calls what it names: "channel mask" or "channel layout". */
    juce::String term() const { return fromChannelLayout ? "channel layout" : "channel mask"; }
};

/** The short names the mask's documentation uses: "FL", "LFE", "TBR", ... joined by spaces. */
juce::String describe (const ChannelPositions& positions);

/** The mask's value, bit n set for position n. */
juce::uint32 maskOf (const ChannelPositions& positions);

/** For each speaker of the layout, in the layout's channel order, the file channel that carries
    it; nothing when the positions and the layout's speakers do not pair up one to one. A speaker
    may stand at more than one position (the surround pair of "5.1ch" is the mask's back pair or
    its side pair). */
std::optional<std::vector<int>> channelsOfSpeakers (const SpeakerLayoutDefinition& layout, const ChannelPositions& positions);

/** The layout a file with these positions is taken for: among the layouts they fit, the first in
    catalogue order, but a layout with its top front pair at 45° before its twin at 30° (the two
    share a mask). The invalid layout when they fit none. */
const SpeakerLayoutDefinition& layoutForPositions (const ChannelPositions& positions);

} // namespace velnor::render
