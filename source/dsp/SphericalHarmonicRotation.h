#pragma once

#include "SphericalHarmonics.h"

namespace velnor
{

/** The matrix that rotates an Ambisonic scene: for a 3 × 3 rotation R, the coefficients of a
    plane wave from d become those of a plane wave from R d, exactly, up to the third order.

    It is block diagonal, one (2n + 1)-square block per order n, built by the recursion of
    Ivanic and Ruedenberg (J. Phys. Chem. 100(15), 1996, with the 1998 correction) from the
    first order's block, which is R itself with its axes in ACN order (y, z, x). The recursion
    is for orthonormal harmonics; SN3D differs from them by one factor per order, which a block
    of that order does not see, so the same blocks serve every normalisation. Filling it
    allocates nothing. */
class SphericalHarmonicRotation
{
public:
    /** The identity. */
    SphericalHarmonicRotation() noexcept;

    /** The rotation of the scene by the 3 × 3 matrix m, m[row][column], acting on column
        vectors (x front, y left, z up). */
    void set (const double (&m)[3][3]) noexcept;

    /** The scene as a head of this orientation hears it: every direction d of the room moved
        to where the head sees it, orientation.seenFromHead (d). */
    void setForHead (const Rotation& orientation) noexcept;

    /** The entry of block n at (row m', column m), with m' and m from -n to n. */
    double get (int n, int row, int column) const noexcept { return blocks[n][row + n][column + n]; }

    /** The full matrix's entry [output ACN channel][input ACN channel]. */
    double entry (int output, int input) const noexcept;

private:
    double p (int i, int n, int a, int b) const noexcept;

    static constexpr int width = 2 * SphericalHarmonics::maxOrder + 1;
    double blocks[SphericalHarmonics::maxOrder + 1][width][width] {};
};

} // namespace velnor
