#pragma once

#include "Sha256.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velnor
{

/** Little-endian fields appended to a block: how the prepared files are written. */
class ByteWriter
{
public:
    void bytes (const void* data, size_t size)
    {
        const auto* first = static_cast<const unsigned char*> (data);
        out.insert (out.end(), first, first + size);
    }

    void u32 (std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back ((unsigned char) (value >> (8 * i)));
    }

    void u64 (std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back ((unsigned char) (value >> (8 * i)));
    }

    void f64 (double value)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        u64 (bits);
    }

    void text (const std::string& value)
    {
        u32 ((std::uint32_t) value.size());
        bytes (value.data(), value.size());
    }

    /** A count and the samples. */
    void floats (const std::vector<float>& values)
    {
        u32 ((std::uint32_t) values.size());

        for (const auto value : values)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            u32 (bits);
        }
    }

    /** Ends the block with the SHA-256 of everything before it, as the prepared files are. */
    std::vector<unsigned char> finishWithCheck()
    {
        const auto check = Sha256::of (out.data(), out.size());
        bytes (check.data(), check.size());
        return out;
    }

    std::vector<unsigned char> out;
};

/** Little-endian fields read from a block, never past its end and never longer than the caller
    allows: the block may come from anywhere. Throws std::runtime_error with `damaged` when the
    block does not hold what is asked of it. */
class ByteReader
{
public:
    ByteReader (const unsigned char* data, size_t dataSize, std::string whatIsDamaged)
        : bytes (data), size (dataSize), damaged (std::move (whatIsDamaged)) {}

    const unsigned char* take (size_t count)
    {
        if (size - position < count)
            fail();

        const auto* taken = bytes + position;
        position += count;
        return taken;
    }

    std::uint32_t u32()
    {
        const auto* b = take (4);
        return (std::uint32_t) b[0] | (std::uint32_t) b[1] << 8 | (std::uint32_t) b[2] << 16 | (std::uint32_t) b[3] << 24;
    }

    std::uint64_t u64()
    {
        const std::uint64_t low = u32();
        return low | (std::uint64_t) u32() << 32;
    }

    double f64()
    {
        const auto bits = u64();
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** A finite double within [lowest, highest]. */
    double f64Within (double lowest, double highest)
    {
        const auto value = f64();

        if (! (value >= lowest && value <= highest))
            fail();

        return value;
    }

    std::string text (size_t longest)
    {
        const auto length = u32();

        if (length > longest)
            fail();

        const auto* b = take (length);
        return { reinterpret_cast<const char*> (b), length };
    }

    /** A count of at most `most` finite samples. */
    std::vector<float> floats (size_t most)
    {
        const auto count = (size_t) u32();

        if (count > most || count > (size - position) / 4)
            fail();

        std::vector<float> values (count);

        for (auto& value : values)
        {
            const auto bits = u32();
            std::memcpy (&value, &bits, sizeof (value));

            if (! (value == value && value - value == 0.0f))
                fail();
        }

        return values;
    }

    size_t getPosition() const noexcept { return position; }
    size_t getRemaining() const noexcept { return size - position; }

    [[noreturn]] void fail() const { throw std::runtime_error (damaged); }

    /** A reader of a prepared file's fields: the block must start with the four bytes of
        `magic` (else notOne is thrown), end with the SHA-256 of everything before it and hold
        formatVersion after the magic (else `damaged`, or the version found, is thrown); the
        reader stands after the version, and never reads the check. */
    static ByteReader ofCheckedFile (const unsigned char* data, size_t dataSize, const char (&magic)[4], std::uint32_t formatVersion,
                                     const std::string& notOne, const std::string& whatIsDamaged, const std::string& ofAnotherVersion)
    {
        constexpr size_t digestSize = 64;

        if (data == nullptr || dataSize < sizeof (magic) + 4 + digestSize || std::memcmp (data, magic, sizeof (magic)) != 0)
            throw std::runtime_error (notOne);

        // The check first: everything read after it is whole.
        const auto body = dataSize - digestSize;

        if (Sha256::of (data, body) != std::string (reinterpret_cast<const char*> (data) + body, digestSize))
            throw std::runtime_error (whatIsDamaged);

        ByteReader reader (data, body, whatIsDamaged);
        reader.take (sizeof (magic));

        if (const auto version = reader.u32(); version != formatVersion)
            throw std::runtime_error (ofAnotherVersion + " (" + std::to_string (version) + ")");

        return reader;
    }

private:
    const unsigned char* bytes;
    size_t size, position = 0;
    std::string damaged;
};

} // namespace velnor
