#pragma once

#include "ChannelMask.h"

#include <optional>

namespace velnor::render
{

/** The layout that `text` names: its name exactly; its id as --list-layouts shows it; its name
    with the degree sign written as "deg" or left out, letter case, spaces and a trailing "ch"
    aside ("7.1.4 (Tp 45)"); or a short form, the name before its brackets, that one layout alone
    has ("5.1", "22.2ch", "stereo"), or "ambix1" to "ambix3" and "foa" for the Ambisonic ones. A short form that several layouts share ("7.1.4") is a
    RenderError listing them; an unknown name one listing the closest names. */
const SpeakerLayoutDefinition& layoutNamed (const juce::String& text);

/** The layout names nearest to `text`, nearest first, as layoutNamed() compares names: a short form
    is as near to the layouts that share it as a whole name to its own. */
juce::StringArray closestLayoutNames (const juce::String& text, int maxResults);

/** The layout a file of this many channels is taken for when neither --layout nor the file says
    more: "7.1.4ch (Tp 45°)" for 12 channels, by far the most common 12-channel format; otherwise
    the first layout in catalogue order with that many speakers. A RenderError when no layout has
    that many. */
const SpeakerLayoutDefinition& defaultLayoutFor (int numChannels);

/** How a file's channels reach the layout's speakers. */
struct LayoutChoice
{
    SpeakerLayoutDefinition layout;
    std::vector<int> fileChannelOfSpeaker;  // in the layout's channel order; -1: silent
    juce::String reason;                    // for the summary: how the layout was chosen

    bool reordersChannels() const;
};

/** Chooses the layout of a file: the one --layout names (`requested`, may be empty), else the one
    the positions its header names fit, else the default for its channel count. Positions that
    fit no layout, or not the requested one, and a speaker count that differs from the file's are
    RenderErrors naming both; with `ignorePositions` the file's channels are taken in the layout's
    order whatever the header names. A header that names positions for some channels only is
    passed over. `fileName` names the file in messages.

    A WAV of the Ambisonic B-format subtype (4 channels) is the first-order Ambisonic layout
    unless --layout says otherwise; one of another width is a RenderError.

    A mono file renders as "LFE", the one layout of one channel, only when its header says LFE or
    --layout asks for it; any other is refused with what would serve it. With `monoSpeaker` (a
    label of the requested layout) a mono file feeds that speaker alone. */
LayoutChoice chooseLayout (const juce::String& requested, const juce::String& monoSpeaker, const FileChannels& channels,
                           bool ignorePositions, const juce::String& fileName);

/** Which of the layout's speakers render, in channel order: every speaker, or only the soloed
    one, less the muted ones. An unknown label is a RenderError that lists the layout's labels,
    and so is any label for an Ambisonic layout, whose channels are no speakers. */
std::vector<bool> speakerActivity (const SpeakerLayoutDefinition& layout, const juce::StringArray& muted,
                                   const juce::String& solo);

/** The normalisation an Ambisonic layout's file is read in: `requested` ("sn3d", "n3d" or
    "fuma", letter case aside; empty: FuMa for a B-format file, SN3D otherwise). A RenderError
    for another word, for FuMa beyond the first order, and for a normalisation with a
    loudspeaker layout. */
AmbisonicNormalisation ambisonicNormalisationFor (const juce::String& requested, const SpeakerLayoutDefinition& layout,
                                                  const FileChannels& channels);

/** The candidates nearest to `text` by edit distance (letter case aside), nearest first. */
juce::StringArray closestMatches (const juce::String& text, const juce::StringArray& candidates, int maxResults);

/** The speaker labels of a layout, in channel order. */
juce::StringArray speakerLabels (const SpeakerLayoutDefinition& layout);

} // namespace velnor::render
