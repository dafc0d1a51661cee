#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velnor
{

/** What a two-ear SimpleFreeFieldHRIR SOFA file holds, read and checked: every value finite,
    the dimensions in agreement and within what a head-related set can be. */
struct SofaMeasurements
{
    double sampleRate = 0.0;
    size_t numTaps = 0;
    std::vector<float> positions;  // [measurement][azimuth, elevation, distance], degrees and metres
    std::vector<float> taps;       // [measurement][ear][tap]
    std::vector<float> delays;     // in samples: none, one per ear, or one per measurement and ear
    int leftReceiver = -1;         // the receiver the set places on the left (0 or 1), or -1 where it does not say

    size_t size() const noexcept { return positions.size() / 3; }
};

/** Reads SOFA files with libmysofa.

    Parsing is libmysofa's, which a damaged or crafted file can crash or send into an endless
    loop; a file the user chooses is therefore read in a child process of its own that hands
    back the measurements, so that such a file costs the child, never the host. */
struct SofaFileReader
{
    // What a set may be: anything outside is refused as damaged or as not a head-related set.
    static constexpr unsigned maximumDirections = 100000;
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;
    static constexpr double longestResponseSeconds = 1.0;
    static constexpr size_t largestNumberOfSamples = (size_t) 1 << 26;

    /** In this process: for files that come with the program. Throws std::runtime_error that
        starts with `name` and says what is wrong with the file. */
    static SofaMeasurements read (const std::filesystem::path& file, const std::string& name);

    /** The same in a child process, which is stopped after `timeLimitSeconds`. Where child
        processes cannot be made, in this process. */
    static SofaMeasurements readIsolated (const std::filesystem::path& file, const std::string& name,
                                          double timeLimitSeconds = 20.0);
};

} // namespace velnor
