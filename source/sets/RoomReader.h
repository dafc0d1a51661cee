#pragma once

#include "RoomMeasurements.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velnor
{

/** Reads a room's measured binaural responses from what the set reader is given: a SOFA file
    (SofaFileReader::readRoom) or a folder's WAV files (RoomBundle), one stereo file per
    loudspeaker, named by the speaker's label ("L30.wav", "Ltf45.wav": any of `labels`, in any
    case) or by its direction ("az+030_el+00.wav", azimuth to the left), at any rate. Files named
    neither way are left out with a note; a file that is named so but cannot be used refuses the
    room. Throws std::runtime_error, with a message for the user that names the file and what is
    wrong with it. */
namespace RoomReader
{
    RoomMeasurements read (const unsigned char* bytes, size_t size, const std::string& name, const std::vector<std::string>& labels);

    /** The direction a file name gives ("az+030_el+00.wav"); false where it gives none. */
    bool parseDirection (const std::string& fileName, double& azimuth, double& elevation);
}

} // namespace velnor
