#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velnor::render
{

/** The listener's head, in the plug-in's terms: yaw to the left, pitch up, roll towards the
    right shoulder, in degrees. */
struct HeadAngles
{
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
};

/** Where the listener's head points over the course of a render: held still, or following a
    path of timed orientations read from a file. */
class HeadMotion
{
public:
    /** The head held at these angles all through. */
    static HeadMotion still (const HeadAngles& angles);

    /** Reads a path: one "seconds,yaw,pitch,roll" row per line, times increasing from zero or
        more, yaw and roll within ±180 and pitch within ±90 degrees, an optional header line,
        blank lines and lines starting with '#' ignored. Throws RenderError naming the file and
        line of the first thing wrong (fields separated otherwise than by commas among them). */
    static HeadMotion fromCsv (const juce::File& file);

    /** The orientation at this time: linear between rows, yaw along the shorter way round,
        held before the first row and after the last. Yaw and roll come back within ±180. */
    HeadAngles at (double seconds) const noexcept;

    bool isStill() const noexcept { return points.size() == 1; }

    /** How many orientations the path holds, and over how long. */
    int getNumPoints() const noexcept { return (int) points.size(); }
    double getDuration() const noexcept { return points.back().seconds - points.front().seconds; }

private:
    struct Point
    {
        double seconds;
        HeadAngles angles;  // yaw unwrapped: each within 180 degrees of the one before
    };

    explicit HeadMotion (std::vector<Point> path) : points (std::move (path)) {}

    std::vector<Point> points;
};

/** An angle brought within -180 to +180 degrees. */
double wrapDegrees (double degrees) noexcept;

} // namespace velnor::render
