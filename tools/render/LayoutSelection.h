#pragma once

#include "layouts/SpeakerLayoutCatalogue.h"

namespace velnor::render
{

/** The layout whose display name is exactly `name`. An unknown name is a RenderError that lists
    the closest names, since the catalogue's names are easy to get nearly right. */
const SpeakerLayoutDefinition& layoutNamed (const juce::String& name);

/** The first layout in catalogue order with exactly `numChannels` speakers; a RenderError when
    no layout has that many. */
const SpeakerLayoutDefinition& defaultLayoutFor (int numChannels);

/** Which of the layout's speakers render, in channel order: every speaker, or only the soloed
    one, less the muted ones. An unknown label is a RenderError that lists the layout's labels. */
std::vector<bool> speakerActivity (const SpeakerLayoutDefinition& layout, const juce::StringArray& muted,
                                   const juce::String& solo);

/** The candidates nearest to `text` by edit distance (letter case aside), nearest first. */
juce::StringArray closestMatches (const juce::String& text, const juce::StringArray& candidates, int maxResults);

/** The speaker labels of a layout, in channel order. */
juce::StringArray speakerLabels (const SpeakerLayoutDefinition& layout);

} // namespace velnor::render
