#include "AmbisonicDecoderDesign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace velnor
{

// Named, since the shared library is built in unity batches where other files' anonymous
// helpers share a scope with these.
namespace decoderDesign
{
    constexpr double pi = 3.14159265358979323846;

    using Vector = std::array<double, 3>;

    Vector toVector (const Direction& d) noexcept { return { d.x, d.y, d.z }; }
    double dot (const Vector& a, const Vector& b) noexcept { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

    Vector cross (const Vector& a, const Vector& b) noexcept
    {
        return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
    }

    Vector minus (const Vector& a, const Vector& b) noexcept { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }

    /** A face of the hull: its corners and the inverse of the matrix whose columns they are,
        which turns a direction into the corners' panning gains. */
    struct Triangle
    {
        std::array<int, 3> corners;
        std::array<Vector, 3> inverse; // rows
    };

    std::vector<Triangle> hullOf (const std::vector<Vector>& points)
    {
        constexpr double tolerance = 1.0e-9;
        const auto count = (int) points.size();
        std::vector<Triangle> faces;

        for (int i = 0; i < count; ++i)
        {
            for (int j = i + 1; j < count; ++j)
            {
                for (int k = j + 1; k < count; ++k)
                {
                    auto normal = cross (minus (points[(size_t) j], points[(size_t) i]), minus (points[(size_t) k], points[(size_t) i]));
                    const auto length = std::sqrt (dot (normal, normal));

                    if (length < 1.0e-12)
                        continue;

                    auto offset = dot (normal, points[(size_t) i]) / length;
                    auto sign = offset < 0.0 ? -1.0 : 1.0;
                    offset *= sign;

                    // A face of the hull has every point on its inner side; one that passes
                    // through the centre cannot be a face of a hull around the listener.
                    if (offset < tolerance)
                        continue;

                    bool isFace = true;

                    for (int l = 0; l < count && isFace; ++l)
                        if (sign * dot (normal, points[(size_t) l]) / length > offset + tolerance)
                            isFace = false;

                    if (! isFace)
                        continue;

                    const auto& a = points[(size_t) i];
                    const auto& b = points[(size_t) j];
                    const auto& c = points[(size_t) k];
                    const auto determinant = dot (a, cross (b, c));

                    Triangle face;
                    face.corners = { i, j, k };
                    const auto rowA = cross (b, c), rowB = cross (c, a), rowC = cross (a, b);

                    for (int axis = 0; axis < 3; ++axis)
                    {
                        face.inverse[0][(size_t) axis] = rowA[(size_t) axis] / determinant;
                        face.inverse[1][(size_t) axis] = rowB[(size_t) axis] / determinant;
                        face.inverse[2][(size_t) axis] = rowC[(size_t) axis] / determinant;
                    }

                    faces.push_back (face);
                }
            }
        }

        return faces;
    }

    /** Panning gains for one direction, energy-normalised, into gains (one per point). */
    bool panOnto (const std::vector<Triangle>& faces, const Vector& direction, std::vector<double>& gains)
    {
        constexpr double tolerance = 1.0e-9;
        std::fill (gains.begin(), gains.end(), 0.0);
        int found = 0;

        for (const auto& face : faces)
        {
            const Vector g { dot (face.inverse[0], direction), dot (face.inverse[1], direction), dot (face.inverse[2], direction) };

            if (g[0] < -tolerance || g[1] < -tolerance || g[2] < -tolerance)
                continue;

            const auto norm = std::sqrt (dot (g, g));

            if (norm <= 0.0)
                continue;

            for (size_t corner = 0; corner < 3; ++corner)
                gains[(size_t) face.corners[corner]] += std::max (0.0, g[corner]) / norm;

            ++found;
        }

        if (found == 0)
            return false;

        double energy = 0.0;
        for (auto g : gains)
            energy += g * g;

        const auto scale = 1.0 / std::sqrt (energy);
        for (auto& g : gains)
            g *= scale;

        return true;
    }

    /** Gauss–Legendre nodes and weights on [-1, 1]. */
    void gaussLegendre (int count, std::vector<double>& nodes, std::vector<double>& weights)
    {
        nodes.resize ((size_t) count);
        weights.resize ((size_t) count);

        for (int i = 0; i < count; ++i)
        {
            auto x = std::cos (pi * (i + 0.75) / (count + 0.5));
            double derivative = 1.0;

            for (int iteration = 0; iteration < 100; ++iteration)
            {
                double p0 = 1.0, p1 = x;

                for (int n = 2; n <= count; ++n)
                {
                    const auto p2 = ((2 * n - 1) * x * p1 - (n - 1) * p0) / n;
                    p0 = p1;
                    p1 = p2;
                }

                derivative = count * (x * p1 - p0) / (x * x - 1.0);
                const auto step = p1 / derivative;
                x -= step;

                if (std::abs (step) < 1.0e-15)
                    break;
            }

            nodes[(size_t) i] = x;
            weights[(size_t) i] = 2.0 / ((1.0 - x * x) * derivative * derivative);
        }
    }

    double legendre (int n, double x) noexcept
    {
        double p0 = 1.0, p1 = x;

        if (n == 0)
            return p0;

        for (int k = 2; k <= n; ++k)
        {
            const auto p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
            p0 = p1;
            p1 = p2;
        }

        return p1;
    }

    /** The eigenvalues (on the diagonal of a, which it overwrites) and eigenvectors (the
        columns of vectors) of a symmetric matrix, both count × count, by Jacobi rotations. */
    void symmetricEigen (std::vector<double>& a, std::vector<double>& vectors, int count)
    {
        vectors.assign ((size_t) (count * count), 0.0);

        for (int i = 0; i < count; ++i)
            vectors[(size_t) (i * count + i)] = 1.0;

        const auto at = [count] (std::vector<double>& m, int row, int column) -> double& { return m[(size_t) (row * count + column)]; };

        for (int sweep = 0; sweep < 100; ++sweep)
        {
            double offDiagonal = 0.0;

            for (int p = 0; p < count; ++p)
                for (int q = p + 1; q < count; ++q)
                    offDiagonal += at (a, p, q) * at (a, p, q);

            if (offDiagonal < 1.0e-24)
                return;

            for (int p = 0; p < count; ++p)
            {
                for (int q = p + 1; q < count; ++q)
                {
                    if (std::abs (at (a, p, q)) < 1.0e-300)
                        continue;

                    const auto angle = 0.5 * std::atan2 (2.0 * at (a, p, q), at (a, q, q) - at (a, p, p));
                    const auto c = std::cos (angle), s = std::sin (angle);

                    for (int k = 0; k < count; ++k)
                    {
                        const auto kp = at (a, k, p), kq = at (a, k, q);
                        at (a, k, p) = c * kp - s * kq;
                        at (a, k, q) = s * kp + c * kq;
                    }

                    for (int k = 0; k < count; ++k)
                    {
                        const auto pk = at (a, p, k), qk = at (a, q, k);
                        at (a, p, k) = c * pk - s * qk;
                        at (a, q, k) = s * pk + c * qk;
                    }

                    for (int k = 0; k < count; ++k)
                    {
                        const auto kp = at (vectors, k, p), kq = at (vectors, k, q);
                        at (vectors, k, p) = c * kp - s * kq;
                        at (vectors, k, q) = s * kp + c * kq;
                    }
                }
            }
        }
    }
} // namespace decoderDesign

AmbisonicDecoderDesign AmbisonicDecoderDesign::forOrder (const std::vector<Direction>& speakers, int order)
{
    return order == 1 ? allRound (speakers, order) : energyPreserving (speakers, order);
}

double AmbisonicDecoderDesign::maxReWeight (int n, int order) noexcept
{
    using namespace decoderDesign;
    return legendre (n, std::cos (137.9 / (order + 1.51) * pi / 180.0));
}

AmbisonicDecoderDesign AmbisonicDecoderDesign::energyPreserving (const std::vector<Direction>& speakers, int order)
{
    return energyPreservingWeighted (speakers, order, true);
}

AmbisonicDecoderDesign AmbisonicDecoderDesign::energyPreservingBasic (const std::vector<Direction>& speakers, int order)
{
    auto basic = energyPreservingWeighted (speakers, order, false);
    const auto weighted = forOrder (speakers, order);
    double basicOmni = 0.0, weightedOmni = 0.0;

    for (int speaker = 0; speaker < basic.numSpeakers; ++speaker)
    {
        basicOmni += basic.gain (speaker, 0);
        weightedOmni += weighted.gain (speaker, 0);
    }

    for (auto& g : basic.gains)
        g *= weightedOmni / basicOmni;

    return basic;
}

AmbisonicDecoderDesign AmbisonicDecoderDesign::energyPreservingWeighted (const std::vector<Direction>& speakers, int order, bool maxRe)
{
    using namespace decoderDesign;

    if (order < 1 || order > SphericalHarmonics::maxOrder || (int) speakers.size() < SphericalHarmonics::numChannels (order))
        throw std::invalid_argument ("An energy-preserving decoder needs an order from 1 to 3 and a speaker per channel at least.");

    const auto numChannels = SphericalHarmonics::numChannels (order);
    const auto numSpeakers = (int) speakers.size();

    // The speakers' orthonormal (N3D) harmonics, [channel][speaker], and their Gram matrix.
    const auto values = SphericalHarmonics::evaluate (speakers, order);
    std::vector<double> harmonics ((size_t) (numChannels * numSpeakers));

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
        for (int channel = 0; channel < numChannels; ++channel)
            harmonics[(size_t) (channel * numSpeakers + speaker)]
                = values[(size_t) speaker][(size_t) channel] * std::sqrt (2.0 * SphericalHarmonics::orderOfChannel (channel) + 1.0);

    std::vector<double> gram ((size_t) (numChannels * numChannels), 0.0), vectors;

    for (int row = 0; row < numChannels; ++row)
        for (int column = 0; column < numChannels; ++column)
            for (int speaker = 0; speaker < numSpeakers; ++speaker)
                gram[(size_t) (row * numChannels + column)] += harmonics[(size_t) (row * numSpeakers + speaker)]
                                                               * harmonics[(size_t) (column * numSpeakers + speaker)];

    symmetricEigen (gram, vectors, numChannels);

    // (Y Yᵀ)^(-1/2), leaving out what the speakers cannot carry at all.
    double largest = 0.0;
    for (int k = 0; k < numChannels; ++k)
        largest = std::max (largest, gram[(size_t) (k * numChannels + k)]);

    std::vector<double> whitening ((size_t) (numChannels * numChannels), 0.0);

    for (int k = 0; k < numChannels; ++k)
    {
        const auto eigenvalue = gram[(size_t) (k * numChannels + k)];

        if (eigenvalue <= 1.0e-9 * largest)
            continue;

        for (int row = 0; row < numChannels; ++row)
            for (int column = 0; column < numChannels; ++column)
                whitening[(size_t) (row * numChannels + column)] += vectors[(size_t) (row * numChannels + k)]
                                                                    * vectors[(size_t) (column * numChannels + k)]
                                                                    / std::sqrt (eigenvalue);
    }

    // D = Yᵀ (Y Yᵀ)^(-1/2), weighted per order, for SN3D input: its columns are orthonormal,
    // so every plane wave leaves with the same energy, Σ gₙ² (2n + 1), which is scaled to one.
    double planeWaveEnergy = 0.0;
    for (int n = 0; n <= order; ++n)
        planeWaveEnergy += (maxRe ? maxReWeight (n, order) * maxReWeight (n, order) : 1.0) * (2.0 * n + 1.0);

    AmbisonicDecoderDesign decoder;
    decoder.order = order;
    decoder.numSpeakers = numSpeakers;
    decoder.gains.assign ((size_t) (numSpeakers * numChannels), 0.0);

    for (int speaker = 0; speaker < numSpeakers; ++speaker)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            double sum = 0.0;

            for (int k = 0; k < numChannels; ++k)
                sum += harmonics[(size_t) (k * numSpeakers + speaker)] * whitening[(size_t) (k * numChannels + channel)];

            const auto n = SphericalHarmonics::orderOfChannel (channel);
            decoder.gains[(size_t) (speaker * numChannels + channel)]
                = sum * (maxRe ? maxReWeight (n, order) : 1.0) * std::sqrt (2.0 * n + 1.0) / std::sqrt (planeWaveEnergy);
        }
    }

    return decoder;
}

AmbisonicDecoderDesign AmbisonicDecoderDesign::allRound (const std::vector<Direction>& speakers, int order)
{
    using namespace decoderDesign;

    if (order < 1 || order > SphericalHarmonics::maxOrder || speakers.size() < 4)
        throw std::invalid_argument ("An Ambisonic decoder needs an order from 1 to 3 and at least four speakers.");

    std::vector<Vector> points;

    for (const auto& speaker : speakers)
        points.push_back (toVector (speaker));

    // A cap with no speaker within 45 degrees of its pole is closed by an imaginary one.
    const auto nearest = [&points] (double z)
    {
        double best = -1.0;
        for (const auto& point : points)
            best = std::max (best, point[2] * z);
        return best;
    };

    const auto cosineOfCap = std::cos (pi / 4.0);

    if (nearest (-1.0) < cosineOfCap)
        points.push_back ({ 0.0, 0.0, -1.0 });

    if (nearest (1.0) < cosineOfCap)
        points.push_back ({ 0.0, 0.0, 1.0 });

    const auto faces = hullOf (points);
    const auto numChannels = SphericalHarmonics::numChannels (order);
    const auto numPoints = points.size();

    // The sphere sampled by a product rule, Gauss–Legendre in height and even in azimuth, that
    // integrates harmonics far beyond the order exactly; the panning functions are not smooth,
    // so it is made dense enough for their edges as well.
    constexpr int heights = 60, azimuths = 120;
    std::vector<double> nodes, nodeWeights;
    gaussLegendre (heights, nodes, nodeWeights);

    std::vector<double> projection (numPoints * (size_t) numChannels, 0.0);
    std::vector<double> panning (numPoints);

    for (int h = 0; h < heights; ++h)
    {
        const auto z = nodes[(size_t) h];
        const auto ring = std::sqrt (std::max (0.0, 1.0 - z * z));
        const auto weight = nodeWeights[(size_t) h] / (2.0 * azimuths); // the weights add up to 1

        for (int a = 0; a < azimuths; ++a)
        {
            const auto azimuth = 2.0 * pi * (a + 0.5) / azimuths;
            const Direction direction { ring * std::cos (azimuth), ring * std::sin (azimuth), z };

            if (! panOnto (faces, toVector (direction), panning))
                throw std::invalid_argument ("The speakers' hull does not surround the listener.");

            const auto harmonics = SphericalHarmonics::evaluate (direction, order);

            for (size_t point = 0; point < numPoints; ++point)
                if (panning[point] != 0.0)
                    for (int channel = 0; channel < numChannels; ++channel)
                        projection[point * (size_t) numChannels + (size_t) channel] += weight * panning[point] * harmonics[(size_t) channel];
        }
    }

    // The projection onto SN3D harmonics: their mean square over the sphere is 1 / (2n + 1).
    for (size_t point = 0; point < numPoints; ++point)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto n = SphericalHarmonics::orderOfChannel (channel);
            projection[point * (size_t) numChannels + (size_t) channel] *= (2.0 * n + 1.0) * maxReWeight (n, order);
        }
    }

    // A plane wave's mean energy over the sphere, the imaginary speakers' share included.
    double energy = 0.0;

    for (int h = 0; h < heights; ++h)
    {
        const auto z = nodes[(size_t) h];
        const auto ring = std::sqrt (std::max (0.0, 1.0 - z * z));
        const auto weight = nodeWeights[(size_t) h] / (2.0 * azimuths);

        for (int a = 0; a < azimuths; ++a)
        {
            const auto azimuth = 2.0 * pi * (a + 0.5) / azimuths;
            const auto harmonics = SphericalHarmonics::evaluate ({ ring * std::cos (azimuth), ring * std::sin (azimuth), z }, order);

            for (size_t point = 0; point < numPoints; ++point)
            {
                double g = 0.0;
                for (int channel = 0; channel < numChannels; ++channel)
                    g += projection[point * (size_t) numChannels + (size_t) channel] * harmonics[(size_t) channel];
                energy += weight * g * g;
            }
        }
    }

    AmbisonicDecoderDesign decoder;
    decoder.order = order;
    decoder.numSpeakers = (int) speakers.size();
    decoder.gains.assign (projection.begin(), projection.begin() + (std::ptrdiff_t) (speakers.size() * (size_t) numChannels));

    const auto scale = 1.0 / std::sqrt (energy);
    for (auto& g : decoder.gains)
        g *= scale;

    return decoder;
}

} // namespace velnor
