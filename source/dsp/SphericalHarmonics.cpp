#include "SphericalHarmonics.h"

#include <cmath>

namespace velnor
{

namespace SphericalHarmonics
{
    std::array<double, maxChannels> evaluate (const Direction& direction, int order) noexcept
    {
        std::array<double, maxChannels> values {};
        order = order < 0 ? 0 : (order > maxOrder ? maxOrder : order);

        // The associated Legendre functions of sin(elevation) without the Condon–Shortley
        // phase, by the usual recursions in n for each m; cos(elevation) is the length of the
        // direction's horizontal part, and the azimuth's harmonics come from its unit vector.
        const auto z = direction.z;
        const auto horizontal = std::sqrt (direction.x * direction.x + direction.y * direction.y);
        const auto cosAzimuth = horizontal > 1.0e-12 ? direction.x / horizontal : 1.0;
        const auto sinAzimuth = horizontal > 1.0e-12 ? direction.y / horizontal : 0.0;

        double legendre[maxOrder + 1][maxOrder + 1] {};
        legendre[0][0] = 1.0;

        for (int m = 1; m <= order; ++m)
            legendre[m][m] = (2 * m - 1) * horizontal * legendre[m - 1][m - 1];

        for (int m = 0; m < order; ++m)
            legendre[m + 1][m] = (2 * m + 1) * z * legendre[m][m];

        for (int m = 0; m <= order; ++m)
            for (int n = m + 2; n <= order; ++n)
                legendre[n][m] = ((2 * n - 1) * z * legendre[n - 1][m] - (n + m - 1) * legendre[n - 2][m]) / (n - m);

        double cosines[maxOrder + 1] { 1.0 }, sines[maxOrder + 1] { 0.0 };

        for (int m = 1; m <= order; ++m)
        {
            cosines[m] = cosines[m - 1] * cosAzimuth - sines[m - 1] * sinAzimuth;
            sines[m] = sines[m - 1] * cosAzimuth + cosines[m - 1] * sinAzimuth;
        }

        for (int n = 0; n <= order; ++n)
        {
            for (int m = 0; m <= n; ++m)
            {
                // SN3D: √((2 − δm0) (n − m)! / (n + m)!)
                double ratio = 1.0;
                for (int k = n - m + 1; k <= n + m; ++k)
                    ratio /= k;

                const auto norm = std::sqrt ((m == 0 ? 1.0 : 2.0) * ratio) * legendre[n][m];
                values[(size_t) (n * n + n + m)] = norm * cosines[m];

                if (m > 0)
                    values[(size_t) (n * n + n - m)] = norm * sines[m];
            }
        }

        return values;
    }
    std::vector<std::array<double, maxChannels>> evaluate (const std::vector<Direction>& directions, int order)
    {
        std::vector<std::array<double, maxChannels>> values;
        values.reserve (directions.size());

        for (const auto& direction : directions)
            values.push_back (evaluate (direction, order));

        return values;
    }
} // namespace SphericalHarmonics

std::array<std::array<double, SphericalHarmonics::maxChannels>, SphericalHarmonics::maxChannels>
    toAmbiX (AmbisonicNormalisation normalisation, int order) noexcept
{
    std::array<std::array<double, SphericalHarmonics::maxChannels>, SphericalHarmonics::maxChannels> matrix {};
    const auto numChannels = SphericalHarmonics::numChannels (order);

    for (int channel = 0; channel < numChannels; ++channel)
        matrix[(size_t) channel][(size_t) channel] = 1.0;

    if (normalisation == AmbisonicNormalisation::n3d)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            matrix[(size_t) channel][(size_t) channel] = 1.0 / std::sqrt (2.0 * SphericalHarmonics::orderOfChannel (channel) + 1.0);
    }
    else if (normalisation == AmbisonicNormalisation::fuma && order == 1)
    {
        // W X Y Z in, W Y Z X out; FuMa's W carries 1/√2 of the omnidirectional part.
        matrix = {};
        matrix[0][0] = std::sqrt (2.0);
        matrix[1][2] = 1.0;
        matrix[2][3] = 1.0;
        matrix[3][1] = 1.0;
    }

    return matrix;
}

} // namespace velnor
