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

    juce::String quoted (const juce::StringArray& names)
    {
        juce::StringArray result;

        for (const auto& name : names)
            result.add ("\"" + name + "\"");

        return result.joinIntoString (", ");
    }

    juce::StringArray layoutNames()
    {
        juce::StringArray names;

        for (const auto& layout : selectableLayouts())
            names.add (layout.name);

        return names;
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
} // namespace

juce::StringArray closestMatches (const juce::String& text, const juce::StringArray& candidates, int maxResults)
{
    std::vector<std::pair<int, int>> ranked;  // distance, position in the candidates

    for (int index = 0; index < candidates.size(); ++index)
        ranked.emplace_back (editDistance (text, candidates[index]), index);

    std::stable_sort (ranked.begin(), ranked.end(), [] (auto a, auto b) { return a.first < b.first; });

    juce::StringArray result;

    for (size_t i = 0; i < ranked.size() && result.size() < maxResults; ++i)
        result.add (candidates[ranked[i].second]);

    return result;
}

const SpeakerLayoutDefinition& layoutNamed (const juce::String& name)
{
    const auto& layout = findLayoutByName (name);

    if (layout.id != SpeakerLayoutID::invalid)
        return layout;

    throw RenderError ("unknown layout \"" + name + "\"; the closest are "
                       + quoted (closestMatches (name, layoutNames(), 4)) + " (--list-layouts shows them all)");
}

const SpeakerLayoutDefinition& defaultLayoutFor (int numChannels)
{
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

} // namespace velnor::render
