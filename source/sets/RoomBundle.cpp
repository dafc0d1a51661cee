#include "RoomBundle.h"

#include "ByteFields.h"

#include <algorithm>
#include <cstring>

namespace velnor
{

namespace
{
    constexpr char magic[4] = { 'T', 'W', 'R', 'B' };
} // namespace

std::vector<unsigned char> RoomBundle::encode() const
{
    auto sorted = files;
    std::sort (sorted.begin(), sorted.end(), [] (const File& a, const File& b) { return a.name < b.name; });

    ByteWriter writer;
    writer.bytes (magic, sizeof (magic));
    writer.u32 (formatVersion);
    writer.u32 ((std::uint32_t) sorted.size());

    for (const auto& file : sorted)
    {
        writer.text (file.name);
        writer.u64 (file.bytes.size());
        writer.bytes (file.bytes.data(), file.bytes.size());
    }

    return writer.out;
}

bool RoomBundle::isBundle (const unsigned char* bytes, size_t size) noexcept
{
    return bytes != nullptr && size >= sizeof (magic) && std::memcmp (bytes, magic, sizeof (magic)) == 0;
}

RoomBundle RoomBundle::decode (const unsigned char* bytes, size_t size)
{
    if (! isBundle (bytes, size))
        throw std::runtime_error ("not a folder of room responses");

    ByteReader reader (bytes, size, "the folder's files are cut short");
    reader.take (sizeof (magic));

    if (reader.u32() != formatVersion)
        throw std::runtime_error ("the folder's files were gathered by another version");

    const auto count = reader.u32();

    if (count > mostFiles)
        reader.fail();

    RoomBundle bundle;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto& file = bundle.files.emplace_back();
        file.name = reader.text (1024);
        const auto length = reader.u64();

        if (length > reader.getRemaining())
            reader.fail();

        const auto* data = reader.take ((size_t) length);
        file.bytes.assign (data, data + length);
    }

    if (reader.getRemaining() != 0)
        reader.fail();

    return bundle;
}

} // namespace velnor
