#include "OpentrackPacket.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velnor
{

std::optional<Rotation> OpentrackPacket::read (const void* data, size_t numBytes) noexcept
{
    if (data == nullptr || numBytes != size)
        return std::nullopt;

    const auto* bytes = static_cast<const unsigned char*> (data);
    double values[6];

    for (int i = 0; i < 6; ++i)
    {
        std::uint64_t bits = 0;

        for (int b = 7; b >= 0; --b)
            bits = (bits << 8) | bytes[8 * i + b];

        std::memcpy (&values[i], &bits, sizeof (bits));

        if (! std::isfinite (values[i]))
            return std::nullopt;
    }

    return Rotation::fromYawPitchRoll (values[3], std::clamp (values[4], -90.0, 90.0), values[5]);
}

} // namespace velnor
