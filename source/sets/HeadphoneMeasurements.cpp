#include "HeadphoneMeasurements.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr char magic[4] = { 'T', 'W', 'H', 'R' };

    void put (std::vector<unsigned char>& out, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        out.insert (out.end(), bytes, bytes + size);
    }

    template <typename Value>
    Value take (const unsigned char*& position, const unsigned char* end)
    {
        if ((size_t) (end - position) < sizeof (Value))
            throw std::runtime_error ("the headphone responses are cut short");

        Value value;
        std::memcpy (&value, position, sizeof (value));
        position += sizeof (value);
        return value;
    }
} // namespace

std::vector<unsigned char> HeadphoneMeasurements::encode() const
{
    std::vector<unsigned char> out;
    const auto numTaps = (std::uint32_t) (repositionings.empty() ? 0 : repositionings.front()[0].size());
    const auto count = (std::uint32_t) repositionings.size();
    put (out, magic, sizeof (magic));
    put (out, &formatVersion, sizeof (formatVersion));
    put (out, &sampleRate, sizeof (sampleRate));
    put (out, &count, sizeof (count));
    put (out, &numTaps, sizeof (numTaps));

    for (const auto& repositioning : repositionings)
        for (const auto& ear : repositioning)
            put (out, ear.data(), ear.size() * sizeof (float));

    return out;
}

HeadphoneMeasurements HeadphoneMeasurements::decode (const unsigned char* bytes, size_t size)
{
    if (bytes == nullptr || size < sizeof (magic) || std::memcmp (bytes, magic, sizeof (magic)) != 0)
        throw std::runtime_error ("not headphone responses");

    const auto* position = bytes + sizeof (magic);
    const auto* end = bytes + size;

    if (take<std::uint32_t> (position, end) != formatVersion)
        throw std::runtime_error ("headphone responses of another version");

    HeadphoneMeasurements result;
    result.sampleRate = take<double> (position, end);
    const auto count = take<std::uint32_t> (position, end);
    const auto numTaps = take<std::uint32_t> (position, end);

    if (! std::isfinite (result.sampleRate) || count == 0 || numTaps == 0
        || (size_t) (end - position) != (size_t) count * 2 * numTaps * sizeof (float))
        throw std::runtime_error ("the headphone responses are damaged");

    result.repositionings.resize (count);

    for (auto& repositioning : result.repositionings)
    {
        for (auto& ear : repositioning)
        {
            ear.resize (numTaps);
            std::memcpy (ear.data(), position, numTaps * sizeof (float));
            position += numTaps * sizeof (float);
        }
    }

    return result;
}

} // namespace velnor
