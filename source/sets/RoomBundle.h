#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velnor
{

/** A folder of a room's WAV files as one block: what the set reader is given to read, what the
    folder's digest is taken of, and what the data folder keeps a copy of. The files go by name
    (without the folder), in the order of their names, so the same files give the same block
    wherever the folder lies.

    Stored form (little-endian): "TWRB", the format version, the count, then each file's name
    and bytes. */
struct RoomBundle
{
    struct File
    {
        std::string name;
        std::vector<unsigned char> bytes;
    };

    static constexpr unsigned formatVersion = 1;
    static constexpr size_t mostFiles = 1024;

    std::vector<File> files;

    std::vector<unsigned char> encode() const;

    /** Whether bytes begin as a bundle does (and not as a SOFA file). */
    static bool isBundle (const unsigned char* bytes, size_t size) noexcept;

    /** Throws std::runtime_error when the bytes are not a whole bundle. */
    static RoomBundle decode (const unsigned char* bytes, size_t size);
};

} // namespace velnor
