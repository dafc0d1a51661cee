#pragma once

#include "HeadphoneMeasurements.h"
#include "RoomMeasurements.h"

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
    loop: a file the user chooses is read by the set reader, a program of its own that the
    plug-in runs (SetReader), never in the host's process. */
struct SofaFileReader
{
    // What a set may be: anything outside is refused as damaged or as not a head-related set.
    static constexpr unsigned maximumDirections = 100000;
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;
    static constexpr double longestResponseSeconds = 1.0;
    static constexpr size_t largestNumberOfSamples = (size_t) 1 << 26;

    /** Throws std::runtime_error that starts with `name` and says what is wrong with the file. */
    static SofaMeasurements read (const std::filesystem::path& file, const std::string& name);

    /** The same for a file's bytes. */
    static SofaMeasurements readData (const void* data, size_t size, const std::string& name);

    /** A headphone's measured responses (SimpleHeadphoneIR: two receivers, one measurement per
        repositioning) from a file's bytes. Throws std::runtime_error as read does. */
    static HeadphoneMeasurements readHeadphones (const void* data, size_t size, const std::string& name);

    /** A room's binaural responses (MultiSpeakerBRIR, or SingleRoomMIMOSRIR with two receivers)
        from a file's bytes: each emitter a loudspeaker, where EmitterPosition (relative to
        SourcePosition) puts it, or each measurement one, where a single emitter moved from one
        SourcePosition to the next; directions as the listener's head sees them, facing forward
        (the first measurement, or the one whose ListenerView lies nearest the front). Throws
        std::runtime_error as read does. */
    static RoomMeasurements readRoom (const void* data, size_t size, const std::string& name);
};

} // namespace velnor
