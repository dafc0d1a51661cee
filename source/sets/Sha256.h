#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velnor
{

/** SHA-256 (FIPS 180-4): the digest that names a listener's file wherever it is kept, and the
    response library's digest (of all its files concatenated in layout and channel order), so
    that both can be checked with any standard tool. */
class Sha256
{
public:
    Sha256();

    void update (const unsigned char* data, size_t size);

    /** Finishes the hash and returns it as 64 lower-case hex digits. */
    std::string finishHex();

    /** The digest of a block of bytes, as finishHex gives it. */
    static std::string of (const void* data, size_t size);

    /** The digest of a source the user chose; throws std::runtime_error, before anything
        parses the bytes, when requiredDigest is given and the bytes are not of it (the source
        named `name` changed since it was chosen). */
    static std::string ofUnchanged (const void* data, size_t size, const std::string& name, const std::string& requiredDigest);

private:
    void processBlock (const unsigned char* block);

    std::array<uint32_t, 8> state;
    std::array<unsigned char, 64> buffer {};
    size_t bufferedBytes = 0;
    uint64_t totalBytes = 0;
};

} // namespace velnor
