#pragma once

#include "LibraryBuilder.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velnor
{

/** Writes the built library: one folder per layout token with one WAV file per channel, the
    head-tracking data beside them (head-tracking.bin and its digest), the embedding files
    (impulse_responses.S, ImpulseResponseIndex.inc, EmbeddedDataIndex.inc) and
    library-digest.txt. Reports one line per layout and returns the SHA-256 of all WAV files
    concatenated in layout and channel order.
*/
class LibraryWriter
{
public:
    static constexpr const char* assemblyFileName = "impulse_responses.S";
    static constexpr const char* indexFileName = "ImpulseResponseIndex.inc";
    static constexpr const char* digestFileName = "library-digest.txt";
    static constexpr const char* headTrackingFileName = "head-tracking.bin";
    static constexpr const char* headTrackingDigestFileName = "head-tracking-digest.txt";
    static constexpr const char* dataIndexFileName = "EmbeddedDataIndex.inc";

    struct Summary
    {
        std::string digest;
        size_t numFiles = 0;
        size_t numDistinct = 0; // files with bytes of their own; the module embeds only these
        double peak = 0.0;
        std::string peakFile;
    };

    static Summary write (const LibraryBuilder& library, const std::vector<unsigned char>& headTracking,
                          const std::filesystem::path& outputDirectory, std::ostream& log);
};

} // namespace velnor
