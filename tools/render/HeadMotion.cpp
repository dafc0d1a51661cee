#include "HeadMotion.h"

#include "RenderError.h"

#include <cmath>

namespace velnor::render
{

namespace
{
    std::optional<double> number (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const auto value = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    double lerp (double a, double b, double fraction) noexcept { return a + (b - a) * fraction; }

    /** What separates the fields of a line that has no commas but some other usual separator,
        for the message; empty when it has none of them. */
    juce::String otherSeparatorIn (const juce::String& line)
    {
        if (line.containsChar (','))
            return {};

        if (line.containsChar (';'))
            return "semicolons (;)";

        if (line.containsChar ('\t'))
            return "tabs";

        if (juce::StringArray::fromTokens (line, " ", "").size() > 1)
            return "spaces";

        return {};
    }
} // namespace

double wrapDegrees (double degrees) noexcept
{
    return degrees - 360.0 * std::floor ((degrees + 180.0) / 360.0);
}

HeadMotion HeadMotion::still (const HeadAngles& angles)
{
    return HeadMotion ({ { 0.0, angles } });
}

HeadMotion HeadMotion::fromCsv (const juce::File& file)
{
    const auto name = file.getFullPathName();

    if (! file.existsAsFile())
        throw RenderError ("the head motion " + name + " does not exist");

    juce::StringArray lines;
    file.readLines (lines);
    std::vector<Point> points;
    auto sawHeader = false;

    for (int index = 0; index < lines.size(); ++index)
    {
        const auto line = lines[index].trim();
        const auto where = "the head motion " + name + ", line " + juce::String (index + 1) + ": ";

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        if (const auto separator = otherSeparatorIn (line); separator.isNotEmpty())
            throw RenderError (where + "the fields are separated by " + separator
                               + "; the file separates them with commas: seconds,yaw,pitch,roll");

        juce::StringArray fields;
        fields.addTokens (line, ",", "\"");

        std::vector<double> values;
        for (const auto& field : fields)
            if (const auto value = number (field))
                values.push_back (*value);

        // A first line of words names the columns.
        if (values.empty() && points.empty() && ! sawHeader)
        {
            sawHeader = true;
            continue;
        }

        if (fields.size() != 4 || values.size() != 4)
            throw RenderError (where + "expected seconds,yaw,pitch,roll as four numbers, not '" + line + "'");

        Point point { values[0], { values[1], values[2], values[3] } };

        if (point.seconds < 0.0)
            throw RenderError (where + "the time " + fields[0].trim() + " s is before the start");

        if (! points.empty() && point.seconds <= points.back().seconds)
            throw RenderError (where + "the time " + fields[0].trim() + " s does not come after the line before's");

        // The same limits as --yaw, --pitch and --roll, and the plug-in's parameters.
        if (std::abs (point.angles.yaw) > 180.0)
            throw RenderError (where + "the yaw " + fields[1].trim() + " is outside -180 to 180 degrees");

        if (std::abs (point.angles.pitch) > 90.0)
            throw RenderError (where + "the pitch " + fields[2].trim() + " is outside -90 to 90 degrees");

        if (std::abs (point.angles.roll) > 180.0)
            throw RenderError (where + "the roll " + fields[3].trim() + " is outside -180 to 180 degrees");

        // A tracker's yaw jumps from +180 to -180 as the head passes behind; the head itself
        // turned by a degree or two, not most of the way round.
        if (! points.empty())
            point.angles.yaw = points.back().angles.yaw + wrapDegrees (point.angles.yaw - points.back().angles.yaw);

        points.push_back (point);
    }

    if (points.empty())
        throw RenderError ("the head motion " + name + " holds no orientations");

    return HeadMotion (std::move (points));
}

HeadAngles HeadMotion::at (double seconds) const noexcept
{
    const auto after = std::upper_bound (points.begin(), points.end(), seconds,
                                         [] (double time, const Point& point) { return time < point.seconds; });

    HeadAngles angles;

    if (after == points.begin())
        angles = points.front().angles;
    else if (after == points.end())
        angles = points.back().angles;
    else
    {
        const auto& from = *(after - 1);
        const auto& to = *after;
        const auto fraction = (seconds - from.seconds) / (to.seconds - from.seconds);
        angles = { lerp (from.angles.yaw, to.angles.yaw, fraction), lerp (from.angles.pitch, to.angles.pitch, fraction),
                   lerp (from.angles.roll, to.angles.roll, fraction) };
    }

    angles.yaw = wrapDegrees (angles.yaw);
    return angles;
}

} // namespace velnor::render
