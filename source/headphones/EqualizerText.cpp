#include "EqualizerText.h"

#include <cmath>
#include <optional>

namespace velnor
{

namespace
{
    [[noreturn]] void refuse (int line, const juce::String& reason)
    {
        throw HeadphoneFileError (("line " + juce::String (line) + ": " + reason).toStdString());
    }

    /** The whole token as a finite number, or nothing. */
    std::optional<double> numberIn (const juce::String& token)
    {
        const auto text = token.toStdString();
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);

        if (text.empty() || end != text.c_str() + text.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    struct FilterType
    {
        const char* name;
        ParametricFilter::Type type;
        bool hasGain, needsQ;
    };

    constexpr FilterType filterTypes[] = {
        { "PK", ParametricFilter::Type::peaking, true, true },     { "PEQ", ParametricFilter::Type::peaking, true, true },
        { "LSC", ParametricFilter::Type::lowShelf, true, true },   { "HSC", ParametricFilter::Type::highShelf, true, true },
        { "LS", ParametricFilter::Type::lowShelf, true, false },   { "HS", ParametricFilter::Type::highShelf, true, false },
        { "LP", ParametricFilter::Type::lowPass, false, false },   { "HP", ParametricFilter::Type::highPass, false, false },
        { "NO", ParametricFilter::Type::notch, false, true },      { "AP", ParametricFilter::Type::allPass, false, true },
    };

    const FilterType* findType (const juce::String& name)
    {
        for (const auto& type : filterTypes)
            if (name.equalsIgnoreCase (type.name))
                return &type;

        return nullptr;
    }

    /** Reads "Fc 105 Hz Gain -2.3 dB Q 0.70" (units optional, any order) into the filter. */
    ParametricFilter readFilter (const juce::StringArray& tokens, int first, const FilterType& type, int line)
    {
        ParametricFilter filter;
        filter.type = type.type;
        bool hasFrequency = false, hasGain = false, hasQ = false;

        const auto valueAfter = [&] (int& index, const char* name, const char* example) -> double
        {
            if (index + 1 >= tokens.size())
                refuse (line, juce::String (name) + " has no value (\"" + example + "\")");

            const auto value = numberIn (tokens[++index]);

            if (! value.has_value())
                refuse (line, juce::String (name) + " must be a number, not \"" + tokens[index] + "\" (\"" + example + "\")");

            return *value;
        };

        const auto skipUnit = [&] (int& index, const char* unit)
        {
            if (index + 1 < tokens.size() && tokens[index + 1].equalsIgnoreCase (unit))
                ++index;
        };

        for (int index = first; index < tokens.size(); ++index)
        {
            const auto& key = tokens[index];

            if (key.equalsIgnoreCase ("Fc"))
            {
                filter.frequency = valueAfter (index, "Fc", "Fc 105 Hz");
                skipUnit (index, "Hz");
                hasFrequency = true;

                if (filter.frequency <= 0.0)
                    refuse (line, "Fc must be above 0 Hz");
            }
            else if (key.equalsIgnoreCase ("Gain"))
            {
                if (! type.hasGain)
                    refuse (line, juce::String (type.name) + " filters take no gain");

                filter.gainDb = valueAfter (index, "Gain", "Gain -2.3 dB");
                skipUnit (index, "dB");
                hasGain = true;

                if (std::abs (filter.gainDb) > EqualizerText::largestGainDb)
                    refuse (line, "a gain of " + juce::String (filter.gainDb) + " dB is beyond "
                                      + juce::String (EqualizerText::largestGainDb, 0) + " dB either way");
            }
            else if (key.equalsIgnoreCase ("Q"))
            {
                filter.q = valueAfter (index, "Q", "Q 0.70");
                hasQ = true;

                if (filter.q <= 0.0)
                    refuse (line, "Q must be above 0, not " + tokens[index]);
            }
            else if (key.equalsIgnoreCase ("BW") && index + 1 < tokens.size() && tokens[index + 1].equalsIgnoreCase ("Oct"))
            {
                ++index;
                const auto octaves = valueAfter (index, "BW Oct", "BW Oct 1.0");

                if (octaves <= 0.0)
                    refuse (line, "a bandwidth must be above 0 octaves");

                const auto ratio = std::pow (2.0, octaves);
                filter.q = std::sqrt (ratio) / (ratio - 1.0);
                hasQ = true;
            }
            else
            {
                refuse (line, "expected Fc, Gain or Q, found \"" + key + "\"");
            }
        }

        if (! hasFrequency)
            refuse (line, juce::String (type.name) + " filters need a frequency (\"Fc 105 Hz\")");

        if (type.hasGain && ! hasGain)
            refuse (line, juce::String (type.name) + " filters need a gain (\"Gain -2.3 dB\")");

        if (type.needsQ && ! hasQ)
            refuse (line, juce::String (type.name) + " filters need a Q (\"Q 0.70\")");

        return filter;
    }

    std::vector<EqualizerText::GraphicPoint> readGraphic (const juce::String& text, int line)
    {
        std::vector<EqualizerText::GraphicPoint> points;

        for (const auto& pair : juce::StringArray::fromTokens (text, ";", {}))
        {
            if (pair.trim().isEmpty())
                continue;

            const auto values = juce::StringArray::fromTokens (pair.trim(), " \t", {});
            const auto frequency = values.size() == 2 ? numberIn (values[0]) : std::nullopt;
            const auto gain = values.size() == 2 ? numberIn (values[1]) : std::nullopt;

            if (! frequency.has_value() || ! gain.has_value())
                refuse (line, "expected a frequency and a gain (\"20 -3.2\"), found \"" + pair.trim() + "\"");

            if (*frequency <= 0.0 || (! points.empty() && *frequency <= points.back().frequency))
                refuse (line, "the frequencies must rise from above 0 Hz (" + juce::String (*frequency) + " Hz)");

            if (std::abs (*gain) > EqualizerText::largestGainDb)
                refuse (line, "a gain of " + juce::String (*gain) + " dB is beyond "
                                  + juce::String (EqualizerText::largestGainDb, 0) + " dB either way");

            points.push_back ({ *frequency, *gain });
        }

        if (points.empty())
            refuse (line, "GraphicEQ has no points (\"GraphicEQ: 20 -3.2; 21 -3.1\")");

        return points;
    }
} // namespace

EqualizerText EqualizerText::parse (const juce::String& text)
{
    EqualizerText result;
    auto anything = false;
    const auto lines = juce::StringArray::fromLines (text);

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto line = index + 1;
        const auto content = lines[index].upToFirstOccurrenceOf ("#", false, false).trim();

        if (content.isEmpty())
            continue;

        const auto colon = content.indexOfChar (':');
        const auto keyword = content.substring (0, juce::jmax (0, colon)).trim();
        const auto rest = content.substring (colon + 1).trim();
        const auto expected = juce::String ("expected \"Preamp:\", \"Filter:\" or \"GraphicEQ:\"");

        if (colon < 0)
            refuse (line, expected + ", found \"" + content.substring (0, 40) + "\"");

        if (keyword.equalsIgnoreCase ("Preamp"))
        {
            auto tokens = juce::StringArray::fromTokens (rest, " \t", {});

            if (tokens.size() == 2 && tokens[1].equalsIgnoreCase ("dB"))
                tokens.remove (1);

            const auto gain = tokens.size() == 1 ? numberIn (tokens[0]) : std::nullopt;

            if (! gain.has_value())
                refuse (line, "the preamp must be a number of decibels (\"Preamp: -6.2 dB\"), not \"" + rest + "\"");

            result.preampDb += *gain;

            if (std::abs (result.preampDb) > largestGainDb * 2.0)
                refuse (line, "a preamp of " + juce::String (result.preampDb) + " dB is beyond "
                                  + juce::String (largestGainDb * 2.0, 0) + " dB either way");
        }
        else if (keyword.startsWithIgnoreCase ("Filter")
                 && (keyword.length() == 6 || keyword.substring (6).trim().containsOnly ("0123456789")))
        {
            const auto tokens = juce::StringArray::fromTokens (rest, " \t", {});
            const auto state = tokens.isEmpty() ? juce::String() : tokens[0];

            if (state.equalsIgnoreCase ("OFF"))
            {
                ++result.numSkipped;
            }
            else if (! state.equalsIgnoreCase ("ON"))
            {
                refuse (line, "expected ON or OFF after \"" + keyword + ":\", found \"" + state + "\"");
            }
            else
            {
                const auto typeName = tokens.size() > 1 ? tokens[1] : juce::String();
                const auto* type = findType (typeName);

                if (type == nullptr)
                    refuse (line, (typeName.isEmpty() ? juce::String ("no filter type")
                                                      : "unknown filter type \"" + typeName + "\"")
                                      + "; expected PK, PEQ, LSC, HSC, LS, HS, LP, HP, NO or AP");

                result.filters.push_back ({ readFilter (tokens, 2, *type, line), line });
            }
        }
        else if (keyword.equalsIgnoreCase ("GraphicEQ"))
        {
            if (! result.graphic.empty())
                refuse (line, "a second GraphicEQ line; a file holds one curve");

            result.graphic = readGraphic (rest, line);
            result.graphicLine = line;
        }
        else
        {
            refuse (line, expected + ", found \"" + keyword.substring (0, 40) + ":\"");
        }

        anything = true;
    }

    if (! anything)
        throw HeadphoneFileError ("it holds no Preamp, Filter or GraphicEQ line");

    return result;
}

void EqualizerText::checkRate (double sampleRate) const
{
    for (const auto& filter : filters)
        if (filter.filter.frequency >= sampleRate / 2.0)
            refuse (filter.line, "Fc " + juce::String (filter.filter.frequency) + " Hz is at or above half the sample rate ("
                                     + juce::String (sampleRate / 2.0) + " Hz)");
}

} // namespace velnor
