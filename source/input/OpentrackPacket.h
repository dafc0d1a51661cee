#pragma once

#include "dsp/HeadOrientation.h"

#include <cstddef>
#include <optional>

namespace velnor
{

/** A datagram of the open head-tracking suite's "UDP over network" output: 48 bytes, six
    little-endian doubles, the head's position x, y, z (centimetres, not used here) and its yaw,
    pitch and roll in degrees. Yaw is taken as ours (positive to the left), pitch positive up,
    roll positive towards the right shoulder; the per-axis flips serve a tracker set up
    otherwise. */
struct OpentrackPacket
{
    static constexpr size_t size = 48;

    /** The head's orientation, or nothing for a datagram of another size or with values that are
        not finite. */
    static std::optional<Rotation> read (const void* data, size_t numBytes) noexcept;
};

} // namespace velnor
