#include "PreparedSet.h"

#include "ByteFields.h"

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

    return writer.finishWithCheck();
}

PreparedSet PreparedSet::decode (const unsigned char* bytes, size_t size)
{
    auto reader = ByteReader::ofCheckedFile (bytes, size, magic, formatVersion,
                                             "not a prepared head-related set", "the prepared set is damaged",
                                             "the prepared set is of another version");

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

    if (dataSize > largestSize || dataSize != reader.getRemaining())
        throw std::runtime_error ("the prepared set is damaged");

    const auto* data = reader.take ((size_t) dataSize);
    set.data.assign (data, data + dataSize);
    return set;
}

} // namespace velnor
