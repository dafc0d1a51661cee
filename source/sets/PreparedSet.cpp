#include "PreparedSet.h"

#include "Sha256.h"

#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr char magic[4] = { 'T', 'W', 'P', 'S' };
    constexpr size_t digestSize = 64;

    class Writer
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

        std::vector<unsigned char> out;
    };

    class Reader
    {
    public:
        Reader (const unsigned char* data, size_t dataSize) : bytes (data), size (dataSize) {}

        const unsigned char* take (size_t count)
        {
            if (size - position < count)
                throw std::runtime_error ("the prepared set is cut short");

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

        std::string text (size_t longest)
        {
            const auto length = u32();

            if (length > longest)
                throw std::runtime_error ("the prepared set is damaged");

            const auto* b = take (length);
            return { reinterpret_cast<const char*> (b), length };
        }

        size_t getPosition() const noexcept { return position; }

    private:
        const unsigned char* bytes;
        size_t size, position = 0;
    };
} // namespace

std::vector<unsigned char> PreparedSet::encode() const
{
    Writer writer;
    writer.bytes (magic, sizeof (magic));
    writer.u32 (formatVersion);
    writer.text (sourceDigest);
    writer.text (builtInDigest);
    writer.text (sourceName);
    writer.u32 (numDirections);
    writer.u32 (fileTaps);
    writer.f64 (fileSampleRate);
    writer.f64 (largestGapDegrees);
    writer.u32 (sameAsBuiltIn ? 1 : 0);
    writer.u64 (data.size());
    writer.bytes (data.data(), data.size());

    const auto check = Sha256::of (writer.out.data(), writer.out.size());
    writer.bytes (check.data(), check.size());
    return writer.out;
}

PreparedSet PreparedSet::decode (const unsigned char* bytes, size_t size)
{
    if (bytes == nullptr || size < sizeof (magic) + 4 + digestSize || std::memcmp (bytes, magic, sizeof (magic)) != 0)
        throw std::runtime_error ("not a prepared head-related set");

    // The check first: everything read after it is whole.
    const auto body = size - digestSize;

    if (Sha256::of (bytes, body) != std::string (reinterpret_cast<const char*> (bytes) + body, digestSize))
        throw std::runtime_error ("the prepared set is damaged");

    Reader reader (bytes, body);
    reader.take (sizeof (magic));

    if (const auto version = reader.u32(); version != formatVersion)
        throw std::runtime_error ("the prepared set is of another version (" + std::to_string (version) + ")");

    PreparedSet set;
    set.sourceDigest = reader.text (digestSize);
    set.builtInDigest = reader.text (digestSize);
    set.sourceName = reader.text (4096);
    set.numDirections = reader.u32();
    set.fileTaps = reader.u32();
    set.fileSampleRate = reader.f64();
    set.largestGapDegrees = reader.f64();
    set.sameAsBuiltIn = reader.u32() != 0;

    const auto dataSize = reader.u64();

    if (dataSize > largestSize || dataSize != body - reader.getPosition())
        throw std::runtime_error ("the prepared set is damaged");

    const auto* data = reader.take ((size_t) dataSize);
    set.data.assign (data, data + dataSize);
    return set;
}

} // namespace velnor
