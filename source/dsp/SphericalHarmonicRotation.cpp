#include "SphericalHarmonicRotation.h"

#include <cmath>
#include <cstdlib>

namespace velnor
{

SphericalHarmonicRotation::SphericalHarmonicRotation() noexcept
{
    const double identity[3][3] { { 1.0, 0.0, 0.0 }, { 0.0, 1.0, 0.0 }, { 0.0, 0.0, 1.0 } };
    set (identity);
}

double SphericalHarmonicRotation::entry (int output, int input) const noexcept
{
    const auto n = SphericalHarmonics::orderOfChannel (output);

    if (SphericalHarmonics::orderOfChannel (input) != n)
        return 0.0;

    return get (n, output - n * n - n, input - n * n - n);
}

double SphericalHarmonicRotation::p (int i, int n, int a, int b) const noexcept
{
    // The recursion's P: the first order's row i against the block of order n − 1.
    const auto previous = n - 1;
    const auto first = [this] (int row, int column) { return get (1, row, column); };
    const auto last = [this, previous] (int row, int column) { return get (previous, row, column); };

    if (b == n)
        return first (i, 1) * last (a, n - 1) - first (i, -1) * last (a, -n + 1);

    if (b == -n)
        return first (i, 1) * last (a, -n + 1) + first (i, -1) * last (a, n - 1);

    return first (i, 0) * last (a, b);
}

void SphericalHarmonicRotation::set (const double (&m)[3][3]) noexcept
{
    blocks[0][0][0] = 1.0;

    // ACN's first order is (y, z, x): index -1, 0, 1 of the block.
    constexpr int axisOf[3] = { 1, 2, 0 };

    for (int row = -1; row <= 1; ++row)
        for (int column = -1; column <= 1; ++column)
            blocks[1][row + 1][column + 1] = m[axisOf[row + 1]][axisOf[column + 1]];

    for (int n = 2; n <= SphericalHarmonics::maxOrder; ++n)
    {
        for (int row = -n; row <= n; ++row)
        {
            for (int column = -n; column <= n; ++column)
            {
                const auto isZero = row == 0 ? 1.0 : 0.0;
                const auto absRow = std::abs (row);
                const auto denominator = std::abs (column) < n ? (double) ((n + column) * (n - column))
                                                               : (double) ((2 * n) * (2 * n - 1));

                const auto u = std::sqrt ((n + row) * (n - row) / denominator);
                const auto v = 0.5 * std::sqrt ((1.0 + isZero) * (n + absRow - 1) * (n + absRow) / denominator) * (1.0 - 2.0 * isZero);
                const auto w = -0.5 * std::sqrt ((n - absRow - 1) * (n - absRow) / denominator) * (1.0 - isZero);

                auto value = 0.0;

                if (u != 0.0)
                    value += u * p (0, n, row, column);

                if (v != 0.0)
                {
                    double term;

                    if (row == 0)
                        term = p (1, n, 1, column) + p (-1, n, -1, column);
                    else if (row > 0)
                        term = p (1, n, row - 1, column) * std::sqrt (row == 1 ? 2.0 : 1.0)
                               - (row == 1 ? 0.0 : p (-1, n, -row + 1, column));
                    else
                        term = (row == -1 ? 0.0 : p (1, n, row + 1, column))
                               + p (-1, n, -row - 1, column) * std::sqrt (row == -1 ? 2.0 : 1.0);

                    value += v * term;
                }

                if (w != 0.0)
                {
                    const auto term = row > 0 ? p (1, n, row + 1, column) + p (-1, n, -row - 1, column)
                                              : p (1, n, row - 1, column) - p (-1, n, -row + 1, column);
                    value += w * term;
                }

                blocks[n][row + n][column + n] = value;
            }
        }
    }
}

void SphericalHarmonicRotation::setForHead (const Rotation& orientation) noexcept
{
    // The columns are where the room's axes lie for the head.
    const Direction axes[3] { { 1.0, 0.0, 0.0 }, { 0.0, 1.0, 0.0 }, { 0.0, 0.0, 1.0 } };
    double m[3][3];

    for (int column = 0; column < 3; ++column)
    {
        const auto seen = orientation.seenFromHead (axes[column]);
        m[0][column] = seen.x;
        m[1][column] = seen.y;
        m[2][column] = seen.z;
    }

    set (m);
}

} // namespace velnor
