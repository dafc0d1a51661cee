#include "Resampler.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

Resampler::Resampler (double sourceRate, double targetRate, double stopBandAttenuationDb, double passBandFraction)
{
    const auto source = (long) std::llround (sourceRate);
    const auto target = (long) std::llround (targetRate);

    if (source <= 0 || target <= 0 || std::abs ((double) source - sourceRate) > 1.0e-6
         || std::abs ((double) target - targetRate) > 1.0e-6)
        throw std::invalid_argument ("sample rates must be whole numbers of hertz");

    const auto divisor = std::gcd (source, target);
    upFactor = (int) (target / divisor);
    downFactor = (int) (source / divisor);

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
}

size_t Resampler::outputLengthFor (size_t inputLength) const noexcept
{
    return (inputLength * (size_t) upFactor + (size_t) downFactor - 1) / (size_t) downFactor;
}

std::vector<double> Resampler::process (const std::vector<double>& input, size_t outputLength) const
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

double Resampler::measureStopBandAttenuationDb() const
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
