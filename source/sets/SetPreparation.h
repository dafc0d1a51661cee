#pragma once

#include "PreparedSet.h"
#include "SofaFileReader.h"

#include <string>
#include <vector>

namespace velnor
{

/** Makes a listener's SOFA set ready to stand in for the built-in anechoic set in every
    speaker's direct sound (what the set reader does, out of the host's process):

    - sampled on the built-in set's grid of directions at its rate, each ear aligned as the
      built-in set's are (directions a sparse set lacks come from its nearest measured ones);
    - matched in its diffuse-field average power response (over all directions, both ears) to
      the built-in set, in third-octave bands and within largestCorrectionDb, by a
      minimum-phase filter, so that the direct sound keeps the room's timbre;
    - with the built-in set's speakers and their matches, in the embedded data's layout.

    Throws std::runtime_error, with a message for the user that names the file, when the set
    cannot be used. */
namespace SetPreparation
{
    PreparedSet prepare (const SofaMeasurements& measurements, const std::string& name, const std::string& sourceDigest,
                         const unsigned char* builtIn, size_t builtInSize);

    /** The same from the file's bytes, which are refused unless their digest is requiredDigest
        (when one is given) before anything parses them. */
    PreparedSet prepareFile (const std::vector<unsigned char>& sofaBytes, const std::string& name,
                             const std::string& requiredDigest, const unsigned char* builtIn, size_t builtInSize);

    inline constexpr double largestCorrectionDb = 15.0;
}

} // namespace velnor
