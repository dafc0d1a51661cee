#pragma once

#include "HeadOrientation.h"

#include <array>
#include <vector>

namespace velnor
{

/** Real spherical harmonics in the AmbiX convention: ACN channel order (n² + n + m) and SN3D
    normalisation, without the Condon–Shortley phase, over the conventions of Direction (azimuth
    to the left, elevation up). Orders up to maxOrder. */
namespace SphericalHarmonics
{
    constexpr int maxOrder = 3;
    constexpr int maxChannels = (maxOrder + 1) * (maxOrder + 1);

    constexpr int numChannels (int order) noexcept { return (order + 1) * (order + 1); }
    constexpr int orderOfChannel (int acn) noexcept
    {
        int order = 0;
        while ((order + 1) * (order + 1) <= acn)
            ++order;
        return order;
    }

    /** Every channel's value for a plane wave from this direction, up to the order given;
        the rest stay zero. */
    std::array<double, maxChannels> evaluate (const Direction& direction, int order) noexcept;

    /** The same for each of the directions: [direction][ACN channel]. */
    std::vector<std::array<double, maxChannels>> evaluate (const std::vector<Direction>& directions, int order);
} // namespace SphericalHarmonics

/** How an Ambisonic input's channels are ordered and scaled. */
enum class AmbisonicNormalisation
{
    sn3d, // AmbiX: ACN order, SN3D
    n3d,  // ACN order, N3D (each order n √(2n + 1) times SN3D)
    fuma  // first order only: W X Y Z, W 3 dB down
};

/** The matrix that takes an input of this normalisation to ACN/SN3D: [ACN channel][input
    channel], numChannels(order) square; identity for SN3D. FuMa is defined for the first order
    only (for higher orders it is taken as SN3D). */
std::array<std::array<double, SphericalHarmonics::maxChannels>, SphericalHarmonics::maxChannels>
    toAmbiX (AmbisonicNormalisation normalisation, int order) noexcept;

} // namespace velnor
