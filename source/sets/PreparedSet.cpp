#include "PreparedSet.h"

#include "ByteFields.h"
#include "Sha256.h"

#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr char magic[4] = { 'T', 'W', 'P', 'S' };
    constexpr size_t digestSize = 64;

} // namespace

std::vector<unsigned char> PreparedSet::encode() const
{
    ByteWriter writer;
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

    ByteReader reader (bytes, body, "the prepared set is damaged");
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
