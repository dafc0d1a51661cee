#pragma once

#include "StereoResponse.h"

#include <string>
#include <vector>

namespace velnor
{

/** A room's measured binaural responses as a source holds them, read and checked (RoomReader):
    one per loudspeaker, each with its direction (degrees: azimuth counter-clockwise from the
    front, elevation upwards) or the label of the speaker it was measured for. */
struct RoomMeasurements
{
    struct Measurement
    {
        std::string name;        // the file, or the emitter, it came from
        std::string label;       // the speaker it was named for; empty where a direction says where
        double azimuth = 0.0, elevation = 0.0;
        StereoResponse response; // at the source's own rate
    };

    std::string kind;            // "MultiSpeakerBRIR", "SingleRoomMIMOSRIR", "WAV files"
    std::vector<Measurement> measurements;
    std::vector<std::string> notes;  // what was left out, and why

    // What a room may be: anything outside is refused as damaged or as no room.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 384000.0;
    static constexpr double longestSourceSeconds = 60.0;
    static constexpr size_t mostMeasurements = 1024;
};

} // namespace velnor
