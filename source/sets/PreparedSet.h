#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor
{

/** A listener's head-related set as the set reader prepares it from a SOFA file, once: sampled
    on the built-in grid, matched to the built-in set's diffuse field, in the embedded data's
    layout at 48 kHz, with what the editor says of it. It is what the data folder keeps under
    the source file's digest, and all a restored session reads.

    Stored form (little-endian): "TWPS", the format version, the source's digest, the digest of
    the built-in set it was matched to, the source file's name, the counts and figures, the
    data, and the SHA-256 of everything before it, so that a damaged file is refused. */
struct PreparedSet
{
    static constexpr std::uint32_t formatVersion = 1;

    std::string sourceDigest;     // SHA-256 of the SOFA file's bytes, hexadecimal
    std::string builtInDigest;    // SHA-256 of the built-in set's embedded data it was matched to
    std::string sourceName;       // the file's name when it was prepared
    std::uint32_t numDirections = 0, fileTaps = 0;
    double fileSampleRate = 0.0, largestGapDegrees = 0.0;
    bool sameAsBuiltIn = false;
    std::vector<unsigned char> data;

    std::vector<unsigned char> encode() const;

    /** Throws std::runtime_error when the bytes are not a whole prepared set of this format
        version. */
    static PreparedSet decode (const unsigned char* bytes, size_t size);

    static constexpr size_t largestSize = (size_t) 1 << 28;
};

} // namespace velnor
