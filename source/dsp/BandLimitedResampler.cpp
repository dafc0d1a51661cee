#include "BandLimitedResampler.h"

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The single-precision sums run over this many lanes at once, so that the compiler can keep
    // them in vector registers without reordering any one sum.
    constexpr long lanes = 8;

    // A ratio of rates such as 47999 / 192000 would need tens of thousands of polyphase
    // branches; the nearest ratio with at most this many is off by far less than a millionth.
    constexpr long maxUpFactor = 4096;

    /** The continued-fraction convergent of up / down with the largest numerator up to limit. */
    std::pair<long, long> nearestRatio (long up, long down, long limit)
    {
        long p0 = 0, q0 = 1, p1 = 1, q1 = 0;

        for (auto a = up, b = down; b != 0;)
        {
            const auto term = a / b;
            const auto p2 = term * p1 + p0, q2 = term * q1 + q0;

            if (p2 > limit)
                break;

            p0 = p1; q0 = q1; p1 = p2; q1 = q2;
            std::tie (a, b) = std::make_pair (b, a - term * b);
        }

        return { p1, q1 };
    }

   #if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
    float horizontalSum (__m128 v) noexcept
    {
        v = _mm_add_ps (v, _mm_movehl_ps (v, v));
        v = _mm_add_ss (v, _mm_shuffle_ps (v, v, 1));
        return _mm_cvtss_f32 (v);
    }

    void dotProductsSse (const float* taps, const float* x, const float* y, long length, float& left, float& right) noexcept
    {
        __m128 l0 = _mm_setzero_ps(), l1 = _mm_setzero_ps(), r0 = _mm_setzero_ps(), r1 = _mm_setzero_ps();

        for (long j = 0; j < length; j += 8)
        {
            const auto k0 = _mm_loadu_ps (taps + j), k1 = _mm_loadu_ps (taps + j + 4);
            l0 = _mm_add_ps (l0, _mm_mul_ps (k0, _mm_loadu_ps (x + j)));
            l1 = _mm_add_ps (l1, _mm_mul_ps (k1, _mm_loadu_ps (x + j + 4)));
            r0 = _mm_add_ps (r0, _mm_mul_ps (k0, _mm_loadu_ps (y + j)));
            r1 = _mm_add_ps (r1, _mm_mul_ps (k1, _mm_loadu_ps (y + j + 4)));
        }

        left = horizontalSum (_mm_add_ps (l0, l1));
        right = horizontalSum (_mm_add_ps (r0, r1));
    }

    __attribute__ ((target ("avx2,fma")))
    void dotProductsAvx2 (const float* taps, const float* x, const float* y, long length, float& left, float& right) noexcept
    {
        __m256 l0 = _mm256_setzero_ps(), l1 = _mm256_setzero_ps(), r0 = _mm256_setzero_ps(), r1 = _mm256_setzero_ps();
        long j = 0;

        for (; j + 16 <= length; j += 16)
        {
            const auto k0 = _mm256_loadu_ps (taps + j), k1 = _mm256_loadu_ps (taps + j + 8);
            l0 = _mm256_fmadd_ps (k0, _mm256_loadu_ps (x + j), l0);
            l1 = _mm256_fmadd_ps (k1, _mm256_loadu_ps (x + j + 8), l1);
            r0 = _mm256_fmadd_ps (k0, _mm256_loadu_ps (y + j), r0);
            r1 = _mm256_fmadd_ps (k1, _mm256_loadu_ps (y + j + 8), r1);
        }

        if (j < length)
        {
            const auto k0 = _mm256_loadu_ps (taps + j);
            l0 = _mm256_fmadd_ps (k0, _mm256_loadu_ps (x + j), l0);
            r0 = _mm256_fmadd_ps (k0, _mm256_loadu_ps (y + j), r0);
        }

        const auto l = _mm256_add_ps (l0, l1), r = _mm256_add_ps (r0, r1);
        left = horizontalSum (_mm_add_ps (_mm256_castps256_ps128 (l), _mm256_extractf128_ps (l, 1)));
        right = horizontalSum (_mm_add_ps (_mm256_castps256_ps128 (r), _mm256_extractf128_ps (r, 1)));
    }

    BandLimitedResampler::DotProducts fastestDotProducts()
    {
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return dotProductsAvx2;

        return dotProductsSse;
    }
   #else
    /** left = Σ taps · x, right = Σ taps · y over `length` samples, a multiple of `lanes`. */
    void dotProductsPortable (const float* taps, const float* x, const float* y, long length, float& left, float& right) noexcept
    {
        float sumsLeft[lanes] = {}, sumsRight[lanes] = {};

        for (long j = 0; j < length; j += lanes)
            for (long lane = 0; lane < lanes; ++lane)
            {
                sumsLeft[lane] += taps[j + lane] * x[j + lane];
                sumsRight[lane] += taps[j + lane] * y[j + lane];
            }

        left = std::accumulate (sumsLeft, sumsLeft + lanes, 0.0f);
        right = std::accumulate (sumsRight, sumsRight + lanes, 0.0f);
    }

    BandLimitedResampler::DotProducts fastestDotProducts()
    {
        return dotProductsPortable;
    }
   #endif

    long floorDivide (long numerator, long denominator) noexcept
    {
        const auto quotient = numerator / denominator;
        return quotient * denominator > numerator ? quotient - 1 : quotient;
    }
} // namespace

double KaiserWindow::besselI0 (double x) noexcept
{
    // The power series converges quickly for the arguments a Kaiser window needs (beta < 20).
    double sum = 1.0;
    double term = 1.0;
    const auto quarterSquare = 0.25 * x * x;

    for (int k = 1; k < 200; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;

        if (term < sum * 1.0e-17)
            break;
    }

    return sum;
}

double KaiserWindow::at (double x, double beta) noexcept
{
    if (x < -1.0 || x > 1.0)
        return 0.0;

    return besselI0 (beta * std::sqrt (1.0 - x * x)) / besselI0 (beta);
}

double KaiserWindow::betaForAttenuation (double attenuationDb) noexcept
{
    if (attenuationDb > 50.0)
        return 0.1102 * (attenuationDb - 8.7);

    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow (attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);

    return 0.0;
}

//==============================================================================
BandLimitedResampler::BandLimitedResampler (double sourceRate, double targetRate,
                                            double stopBandAttenuationDb, double passBandFraction)
{
    const auto source = (long) std::llround (sourceRate);
    const auto target = (long) std::llround (targetRate);

    if (source <= 0 || target <= 0 || std::abs ((double) source - sourceRate) > 1.0e-6
         || std::abs ((double) target - targetRate) > 1.0e-6)
        throw std::invalid_argument ("sample rates must be whole numbers of hertz");

    const auto divisor = std::gcd (source, target);
    upFactor = target / divisor;
    downFactor = source / divisor;

    if (upFactor > maxUpFactor)
        std::tie (upFactor, downFactor) = nearestRatio (upFactor, downFactor, maxUpFactor);

    // Everything below is relative to the prototype's rate, sourceRate * upFactor.
    const auto prototypeRate = sourceRate * (double) upFactor;
    const auto nyquist = 0.5 * std::min (sourceRate, targetRate);
    const auto passBandEdge = passBandFraction * nyquist / prototypeRate;
    stopBandEdge = nyquist / prototypeRate;

    const auto cutoff = 0.5 * (passBandEdge + stopBandEdge);
    const auto transition = 2.0 * pi * (stopBandEdge - passBandEdge);
    const auto estimatedTaps = (long) std::ceil ((stopBandAttenuationDb - 7.95) / (2.285 * transition)) + 1;
    const auto beta = KaiserWindow::betaForAttenuation (stopBandAttenuationDb);

    // An odd length whose centre falls on a multiple of upFactor keeps every phase symmetric
    // around a source sample, so an integer ratio reproduces the source samples' timing exactly.
    const auto halfPhases = (estimatedTaps / 2 + upFactor - 1) / upFactor;
    centre = halfPhases * upFactor;
    prototype.resize ((size_t) (2 * centre + 1));

    for (long n = 0; n <= 2 * centre; ++n)
    {
        const auto x = (double) (n - centre);
        const auto ideal = 2.0 * cutoff * (std::abs (x) < 0.5 ? 1.0 : std::sin (2.0 * pi * cutoff * x) / (2.0 * pi * cutoff * x));
        // The factor upFactor restores the level lost by inserting zeros between source samples.
        prototype[(size_t) n] = (double) upFactor * ideal * KaiserWindow::at (x / (double) centre, beta);
    }

    buildBranchTable();
    dotProducts = fastestDotProducts();
}

void BandLimitedResampler::buildBranchTable()
{
    const auto lastTap = 2 * centre;
    branchLength = (lastTap / upFactor + 1 + lanes - 1) / lanes * lanes;
    branches.assign ((size_t) (upFactor * branchLength), 0.0f);

    for (long r = 0; r < upFactor; ++r)
        for (long j = 0; lastTap - r - j * upFactor >= 0; ++j)
            branches[(size_t) (r * branchLength + j)] = (float) prototype[(size_t) (lastTap - r - j * upFactor)];
}

size_t BandLimitedResampler::outputLengthFor (size_t inputLength) const noexcept
{
    return (inputLength * (size_t) upFactor + (size_t) downFactor - 1) / (size_t) downFactor;
}

std::vector<double> BandLimitedResampler::process (const std::vector<double>& input, size_t outputLength) const
{
    std::vector<double> output (outputLength, 0.0);
    const auto inputLength = (long) input.size();

    for (size_t m = 0; m < outputLength; ++m)
    {
        // Output sample m sits at position m * downFactor on the prototype's grid, where source
        // sample k sits at k * upFactor.
        const auto position = (long) m * downFactor;
        const auto firstSource = std::max (0L, (position - centre + upFactor - 1) / upFactor);
        const auto lastSource = std::min (inputLength - 1, (position + centre) / upFactor);

        double sum = 0.0;

        for (long k = firstSource; k <= lastSource; ++k)
            sum += input[(size_t) k] * prototype[(size_t) (centre + position - k * upFactor)];

        output[m] = sum;
    }

    return output;
}

void BandLimitedResampler::process (const float* const* input, size_t inputLength,
                                    float* const* output, size_t outputLength, int numChannels) const
{
    if (numChannels < 1 || numChannels > 2)
        throw std::invalid_argument ("one or two channels at a time");

    const auto firstSourceOf = [this] (size_t m)
    {
        return -floorDivide (centre - (long) m * downFactor, upFactor);   // ceil ((position - centre) / up)
    };

    // Silence around the input lets every output sample run over a whole branch.
    const auto margin = (size_t) branchLength;
    const auto lastNeeded = outputLength > 0 ? (size_t) std::max (0L, firstSourceOf (outputLength - 1) + branchLength) : 0;
    const auto paddedLength = margin + std::max (inputLength, lastNeeded) + margin;
    std::vector<float> padded[2];

    for (int channel = 0; channel < numChannels; ++channel)
    {
        padded[channel].assign (paddedLength, 0.0f);
        std::copy (input[channel], input[channel] + inputLength, padded[channel].begin() + (std::ptrdiff_t) margin);
    }

    const auto* left = padded[0].data();
    const auto* right = numChannels > 1 ? padded[1].data() : left;

    for (size_t m = 0; m < outputLength; ++m)
    {
        const auto firstSource = firstSourceOf (m);
        const auto branch = centre - (long) m * downFactor + firstSource * upFactor;
        const auto offset = (long) margin + firstSource;
        float sumLeft = 0.0f, sumRight = 0.0f;
        dotProducts (branches.data() + branch * branchLength, left + offset, right + offset, branchLength, sumLeft, sumRight);

        output[0][m] = sumLeft;

        if (numChannels > 1)
            output[1][m] = sumRight;
    }
}

double BandLimitedResampler::measureStopBandAttenuationDb() const
{
    double dcGain = 0.0;

    for (auto tap : prototype)
        dcGain += tap;

    double worst = 0.0;
    constexpr int gridPoints = 4000;

    for (int i = 0; i <= gridPoints; ++i)
    {
        const auto frequency = stopBandEdge + (0.5 - stopBandEdge) * (double) i / (double) gridPoints;
        double real = 0.0, imaginary = 0.0;

        for (size_t n = 0; n < prototype.size(); ++n)
        {
            const auto angle = 2.0 * pi * frequency * ((double) n - (double) centre);
            real += prototype[n] * std::cos (angle);
            imaginary -= prototype[n] * std::sin (angle);
        }

        worst = std::max (worst, std::sqrt (real * real + imaginary * imaginary) / dcGain);
    }

    return -20.0 * std::log10 (std::max (worst, 1.0e-300));
}

} // namespace velnor
