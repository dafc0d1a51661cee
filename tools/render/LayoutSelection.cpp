#include "LayoutSelection.h"

#include "RenderError.h"

#include <algorithm>
#include <numeric>

namespace velnor::render
{

namespace
{
    std::vector<juce::juce_wchar> characters (const juce::String& text)
    {
        std::vector<juce::juce_wchar> result;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            result.push_back (*p);

        return result;
    }

    int editDistance (const juce::String& a, const juce::String& b)
    {
        const auto x = characters (a.toLowerCase()), y = characters (b.toLowerCase());
        std::vector<int> row (y.size() + 1);
        std::iota (row.begin(), row.end(), 0);

        for (size_t i = 1; i <= x.size(); ++i)
        {
            auto diagonal = row[0];
            row[0] = (int) i;

            for (size_t j = 1; j <= y.size(); ++j)
            {
                const auto above = row[j];
                row[j] = std::min ({ row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1) });
                diagonal = above;
            }
        }

        return row[y.size()];
    }

    /** The positions of the `maxResults` candidates nearest by `distance`, nearest first; ties keep
        their order. */
    template <typename Distance>
    std::vector<size_t> nearestFirst (size_t numCandidates, int maxResults, Distance&& distance)
    {
        std::vector<std::pair<int, size_t>> ranked;

        for (size_t index = 0; index < numCandidates; ++index)
            ranked.emplace_back (distance (index), index);

        std::stable_sort (ranked.begin(), ranked.end(), [] (auto a, auto b) { return a.first < b.first; });

        std::vector<size_t> nearest;

        for (size_t i = 0; i < ranked.size() && (int) nearest.size() < maxResults; ++i)
            nearest.push_back (ranked[i].second);

        return nearest;
    }

    juce::String quoted (const juce::StringArray& names)
    {
        juce::StringArray result;

        for (const auto& name : names)
            result.add ("\"" + name + "\"");

        return result.joinIntoString (", ");
    }

    /** A name as people type it: lower case, without spaces, brackets, degree signs ("°", "deg",
        "degrees", and the "?" that two catalogue names have in place of one), and without the "ch"
        after a channel count ("7.1.4ch" and "7.1.4" alike). */
    juce::String matchKey (const juce::String& text)
    {
        auto key = text.toLowerCase()
                       .replace ("degrees", "")
                       .replace ("deg", "")
                       .removeCharacters (juce::String::fromUTF8 ("\xc2\xb0?()[] \t"));
        juce::String result;
        const auto letters = characters (key);

        for (size_t i = 0; i < letters.size(); ++i)
        {
            const auto afterDigit = i > 0 && juce::CharacterFunctions::isDigit (letters[i - 1]);

            if (afterDigit && letters[i] == 'c' && i + 1 < letters.size() && letters[i + 1] == 'h')
            {
                ++i;
                continue;
            }

            result += juce::String::charToString (letters[i]);
        }

        return result;
    }

    /** The name before its bracketed top-layer part: "7.1.4ch" of "7.1.4ch (Tp 45°)". */
    juce::String shortKey (const juce::String& name)
    {
        return matchKey (name.upToFirstOccurrenceOf ("(", false, false));
    }

    int layoutDistance (const juce::String& key, const SpeakerLayoutDefinition& layout)
    {
        return std::min (editDistance (key, matchKey (layout.name)), editDistance (key, shortKey (layout.name)));
    }

    std::optional<int> layoutId (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty() || trimmed.length() > 3 || ! trimmed.containsOnly ("0123456789"))
            return std::nullopt;

        return trimmed.getIntValue();
    }

    juce::String channelCount (int numChannels)
    {
        return juce::String (numChannels) + (numChannels == 1 ? " channel" : " channels");
    }

    int indexOfLabel (const juce::StringArray& labels, const juce::String& label, const SpeakerLayoutDefinition& layout)
    {
        const auto index = labels.indexOf (label);

        if (index < 0)
        {
            const auto nearest = closestMatches (label, labels, 1);
            throw RenderError ("\"" + layout.name + "\" has no speaker \"" + label + "\""
                               + (nearest.isEmpty() ? juce::String() : " (did you mean \"" + nearest[0] + "\"?)")
                               + "; its speakers are " + labels.joinIntoString (" "));
        }

        return index;
    }

    std::vector<int> inFileOrder (size_t numSpeakers)
    {
        std::vector<int> channels (numSpeakers);
        std::iota (channels.begin(), channels.end(), 0);
        return channels;
    }

    /** "channel mask FL FR (0x3)"; a channel layout has no mask value to show. */
    juce::String maskText (const ChannelPositions& positions, const FileChannels& channels)
    {
        return channels.term() + " " + describe (positions)
               + (channels.fromChannelLayout ? juce::String()
                                             : " (0x" + juce::String::toHexString ((int) maskOf (positions)).toUpperCase() + ")");
    }

    const juce::String lfeNote = "; \"LFE\", the one layout of one channel, is a low-frequency speaker alone";

    /** A mono file that does not say it is the LFE is most likely meant to be heard from a
        speaker, which the one layout of one channel is not. */
    juce::String monoRefusal (const FileChannels& channels, bool ignorePositions, const juce::String& fileName)
    {
        const auto marked = channels.positions.has_value() ? "its " + maskText (*channels.positions, channels)
                                                               + (ignorePositions ? " is ignored" : juce::String())
                                                           : "it has no " + channels.term();

        return fileName + " is a mono file (" + marked + "). The one layout of one channel, \"LFE\", renders it as a "
               "low-frequency speaker alone, quiet and without direction; --layout LFE does that. To hear it from a "
               "speaker, feed it to that speaker of a layout: --layout LCR --mono-to C for the front centre, or any "
               "layout and label --list-layouts shows";
    }

    LayoutChoice monoFileOnOneSpeaker (const juce::String& requested, const juce::String& label, const FileChannels& channels,
                                       const juce::String& fileName)
    {
        if (channels.count != 1)
            throw RenderError ("--mono-to takes a mono file; " + fileName + " has " + channelCount (channels.count));

        LayoutChoice choice;
        choice.layout = layoutNamed (requested);
        const auto speaker = indexOfLabel (speakerLabels (choice.layout), label, choice.layout);
        choice.fileChannelOfSpeaker.assign (choice.layout.speakers.size(), -1);
        choice.fileChannelOfSpeaker[(size_t) speaker] = 0;
        choice.reason = "as --layout asks; the mono file feeds " + label + " alone, the other speakers are silent";
        return choice;
    }
} // namespace

juce::StringArray closestMatches (const juce::String& text, const juce::StringArray& candidates, int maxResults)
{
    juce::StringArray result;

    for (auto index : nearestFirst ((size_t) candidates.size(), maxResults,
                                    [&] (size_t i) { return editDistance (text, candidates[(int) i]); }))
        result.add (candidates[(int) index]);

    return result;
}

juce::StringArray closestLayoutNames (const juce::String& text, int maxResults)
{
    const auto key = matchKey (text);
    const auto layouts = selectableLayouts();
    juce::StringArray result;

    for (auto index : nearestFirst (layouts.size(), maxResults, [&] (size_t i) { return layoutDistance (key, layouts[i]); }))
        result.add (layouts[index].name);

    return result;
}

const SpeakerLayoutDefinition& layoutNamed (const juce::String& text)
{
    if (const auto& exact = findLayoutByName (text); exact.id != SpeakerLayoutID::invalid)
        return exact;

    struct ShortForm { const char* text; int order; };

    for (const auto& form : { ShortForm { "ambix1", 1 }, ShortForm { "ambix2", 2 }, ShortForm { "ambix3", 3 }, ShortForm { "foa", 1 } })
        if (matchKey (text) == form.text)
            return findAmbisonicLayout (form.order);

    if (const auto id = layoutId (text))
    {
        if (const auto& layout = findLayout (toLayoutId (*id)); layout.id != SpeakerLayoutID::invalid)
            return layout;

        throw RenderError ("no layout has the id " + text.trim() + "; the ids run from 0 to "
                           + juce::String (numSelectableLayouts - 1) + " (--list-layouts shows them)");
    }

    const auto key = matchKey (text);
    const auto& catalogue = getSpeakerLayoutCatalogue();
    std::vector<const SpeakerLayoutDefinition*> sharingShortForm;

    for (const auto& layout : catalogue)
    {
        if (layout.id == SpeakerLayoutID::invalid)
            continue;

        if (matchKey (layout.name) == key)
            return layout;

        if (shortKey (layout.name) == key)
            sharingShortForm.push_back (&layout);
    }

    if (sharingShortForm.size() == 1)
        return *sharingShortForm.front();

    if (sharingShortForm.size() > 1)
    {
        juce::StringArray names, ids;

        for (const auto* layout : sharingShortForm)
        {
            names.add (layout->name);
            ids.add (juce::String (toIndex (layout->id)));
        }

        throw RenderError ("\"" + text + "\" could be any of " + quoted (names) + "; give the whole name or the id ("
                           + ids.joinIntoString (", ") + ")");
    }

    throw RenderError ("unknown layout \"" + text + "\"; the closest are " + quoted (closestLayoutNames (text, 4))
                       + " (--list-layouts shows them all)");
}

const SpeakerLayoutDefinition& defaultLayoutFor (int numChannels)
{
    if (numChannels == 12)
        return findLayout (SpeakerLayoutID::surround714Tp45);

    for (const auto& layout : getSpeakerLayoutCatalogue())
        if (layout.id != SpeakerLayoutID::invalid && (int) layout.speakers.size() == numChannels)
            return layout;

    juce::StringArray counts;

    for (const auto& layout : selectableLayouts())
        counts.addIfNotAlreadyThere (juce::String ((int) layout.speakers.size()));

    counts.sortNatural();
    throw RenderError ("no layout has " + juce::String (numChannels) + " speakers; layouts have "
                       + counts.joinIntoString (", ") + " speakers");
}

bool LayoutChoice::reordersChannels() const
{
    const auto& channels = fileChannelOfSpeaker;
    const auto feedsEverySpeaker = std::find (channels.begin(), channels.end(), -1) == channels.end();
    return feedsEverySpeaker && channels != inFileOrder (channels.size());
}

static LayoutChoice chooseLayoutByChannels (const juce::String& requested, const FileChannels& channels, bool ignorePositions,
                                            const juce::String& fileName)
{
    const auto usablePositions = ignorePositions ? std::optional<ChannelPositions>() : channels.positions;
    const auto partialNote = ! ignorePositions && ! channels.positions.has_value() && channels.numNamed > 0
                                 ? "; its " + channels.term() + " names only " + juce::String (channels.numNamed) + " of its "
                                       + channelCount (channels.count) + " and is passed over"
                                 : juce::String();
    const auto ignoredNote = "; the file's " + channels.term() + " is ignored";
    const auto hint = " (--ignore-mask takes the file's channels in the layout's order whatever its " + channels.term() + " says)";

    LayoutChoice choice;

    if (requested.isEmpty() && channels.ambisonicBFormat)
    {
        if (channels.count != 4)
            throw RenderError (fileName + " is an Ambisonic B-format file of " + channelCount (channels.count)
                               + "; B-format files are read as first order (4 channels): --layout and --ambisonic-normalization "
                                 "say how to read another");

        choice.layout = findAmbisonicLayout (1);
        choice.fileChannelOfSpeaker = inFileOrder (4);
        choice.reason = "from the file's Ambisonic B-format subtype";
        return choice;
    }

    if (requested.isNotEmpty())
    {
        choice.layout = layoutNamed (requested);

        if ((int) choice.layout.speakers.size() != channels.count)
            throw RenderError ("\"" + choice.layout.name + "\" has " + juce::String ((int) choice.layout.speakers.size())
                               + " speakers, but " + fileName + " has " + channelCount (channels.count)
                               + (channels.count == 1 ? "; --mono-to LABEL feeds a mono file to one speaker of it" : ""));

        choice.fileChannelOfSpeaker = inFileOrder (choice.layout.speakers.size());
        choice.reason = "as --layout asks" + (ignorePositions && channels.numNamed > 0 ? ignoredNote : partialNote);

        // A scene's channels stand at no speaker position, so a mask says nothing of them.
        if (! usablePositions.has_value() || choice.layout.isAmbisonic())
            return choice;

        const auto fitted = channelsOfSpeakers (choice.layout, *usablePositions);

        if (! fitted.has_value())
        {
            const auto& maskLayout = layoutForPositions (*usablePositions);
            throw RenderError (fileName + " has the " + maskText (*usablePositions, channels) + ", which "
                               + (maskLayout.id != SpeakerLayoutID::invalid ? "is \"" + maskLayout.name + "\", not"
                                                                            : juce::String ("does not fit"))
                               + " --layout \"" + choice.layout.name + "\"" + hint);
        }

        choice.fileChannelOfSpeaker = *fitted;
        choice.reason = "as --layout asks; the file's " + maskText (*usablePositions, channels) + " fits it";
        return choice;
    }

    if (channels.count == 1 && usablePositions != ChannelPositions { MaskPosition::lowFrequency })
        throw RenderError (monoRefusal (channels, ignorePositions, fileName));

    if (usablePositions.has_value())
    {
        const auto& layout = layoutForPositions (*usablePositions);

        if (layout.id == SpeakerLayoutID::invalid)
            throw RenderError (fileName + " has the " + maskText (*usablePositions, channels)
                               + ", which fits no layout; --ignore-mask takes its channels in the order of a layout (--layout chooses which)");

        choice.layout = layout;
        choice.fileChannelOfSpeaker = *channelsOfSpeakers (layout, *usablePositions);
        choice.reason = "from the file's " + maskText (*usablePositions, channels);
        return choice;
    }

    try
    {
        choice.layout = defaultLayoutFor (channels.count);
    }
    catch (const RenderError& e)
    {
        throw RenderError (fileName + " has " + channelCount (channels.count) + ", but " + e.what());
    }

    choice.fileChannelOfSpeaker = inFileOrder (choice.layout.speakers.size());
    choice.reason = "the default for " + channelCount (channels.count)
                    + (ignorePositions && channels.numNamed > 0 ? ignoredNote : partialNote) + "; --layout chooses another";
    return choice;
}

LayoutChoice chooseLayout (const juce::String& requested, const juce::String& monoSpeaker, const FileChannels& channels,
                           bool ignorePositions, const juce::String& fileName)
{
    if (monoSpeaker.isNotEmpty())
        return monoFileOnOneSpeaker (requested, monoSpeaker, channels, fileName);

    auto choice = chooseLayoutByChannels (requested, channels, ignorePositions, fileName);

    if (choice.layout.id == SpeakerLayoutID::lfe)
        choice.reason += lfeNote;

    return choice;
}

juce::StringArray speakerLabels (const SpeakerLayoutDefinition& layout)
{
    juce::StringArray labels;

    for (const auto& speaker : layout.speakers)
        labels.add (speaker.label);

    return labels;
}

std::vector<bool> speakerActivity (const SpeakerLayoutDefinition& layout, const juce::StringArray& muted,
                                   const juce::String& solo)
{
    const auto labels = speakerLabels (layout);
    std::vector<bool> active (layout.speakers.size(), true);

    if (layout.isAmbisonic() && (solo.isNotEmpty() || ! muted.isEmpty()))
        throw RenderError ("\"" + layout.name + "\" carries a scene, whose channels are no speakers: --mute and --solo "
                           "take the speakers of a loudspeaker layout");

    if (solo.isNotEmpty())
    {
        const auto soloed = indexOfLabel (labels, solo, layout);
        std::fill (active.begin(), active.end(), false);
        active[(size_t) soloed] = true;
    }

    for (const auto& label : muted)
        active[(size_t) indexOfLabel (labels, label, layout)] = false;

    return active;
}

AmbisonicNormalisation ambisonicNormalisationFor (const juce::String& requested, const SpeakerLayoutDefinition& layout,
                                                  const FileChannels& channels)
{
    const auto word = requested.trim().toLowerCase();

    if (word.isEmpty())
        return layout.isAmbisonic() && channels.ambisonicBFormat ? AmbisonicNormalisation::fuma : AmbisonicNormalisation::sn3d;

    if (! layout.isAmbisonic())
        throw RenderError ("--ambisonic-normalization is for the Ambisonic layouts; \"" + layout.name + "\" is a loudspeaker layout");

    if (word == "sn3d")
        return AmbisonicNormalisation::sn3d;

    if (word == "n3d")
        return AmbisonicNormalisation::n3d;

    if (word == "fuma")
    {
        if (layout.ambisonicOrder != 1)
            throw RenderError ("FuMa is read for first-order scenes only; \"" + layout.name + "\" takes sn3d or n3d");

        return AmbisonicNormalisation::fuma;
    }

    throw RenderError ("--ambisonic-normalization takes sn3d, n3d or fuma, not \"" + requested + "\"");
}

} // namespace velnor::render
