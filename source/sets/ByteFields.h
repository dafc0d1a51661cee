#pragma once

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

private:
    const unsigned char* bytes;
    size_t size, position = 0;
    std::string damaged;
};

} // namespace velnor
