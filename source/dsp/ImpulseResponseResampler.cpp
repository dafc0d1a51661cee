#include "ImpulseResponseResampler.h"

#include <cmath>
#include <vector>

namespace velnor
{

namespace
{
    // Zero crossings on each side of the interpolating sinc, and the Kaiser window that tapers
    // it: about 90 dB of stop-band rejection with a transition band a few percent wide.
    constexpr int zeroCrossings = 32;
    constexpr double kaiserBeta = 9.0;
    constexpr int tablePointsPerCrossing = 512;

    // A little below the target's Nyquist limit when reducing the rate, so that the transition
    // band does not reach past it and alias.
    constexpr double downsamplingBandwidth = 0.97;

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; term > 1.0e-12 * sum; ++k)
        {
            const auto factor = x / (2.0 * k);
            term *= factor * factor;
            sum += term;
        }

        return sum;
    }

    /** The windowed sinc over [0, zeroCrossings], tabulated for linear interpolation. */
    std::vector<double> makeKernelTable()
    {
        std::vector<double> table ((size_t) (zeroCrossings * tablePointsPerCrossing + 2), 0.0);
        const auto windowNorm = besselI0 (kaiserBeta);

        for (size_t i = 0; i < table.size(); ++i)
        {
            const auto u = (double) i / tablePointsPerCrossing;
            const auto x = u / zeroCrossings;

            if (x > 1.0)
                break;

            const auto sinc = u == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * u) / (juce::MathConstants<double>::pi * u);
            table[i] = sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / windowNorm;
        }

        return table;
    }
} // namespace

int resampledLength (int length, double sourceRate, double targetRate)
{
    return juce::roundToInt (juce::jmax (1.0, length * targetRate / sourceRate));
}

juce::AudioBuffer<float> resampleImpulseResponse (const juce::AudioBuffer<float>& response,
                                                  double sourceRate, double targetRate)
{
    if (sourceRate == targetRate)
        return response;

    // The same for every response; built once, on first use.
    static const auto table = makeKernelTable();
    const auto numChannels = response.getNumChannels();
    const auto inputLength = response.getNumSamples();
    const auto outputLength = resampledLength (inputLength, sourceRate, targetRate);

    // In units of the input's sample period: where each output sample lies, how wide the
    // kernel is, and where it cuts off (relative to the input's Nyquist limit).
    const auto step = sourceRate / targetRate;
    const auto cutoff = targetRate < sourceRate ? downsamplingBandwidth * targetRate / sourceRate : 1.0;
    const auto halfWidth = zeroCrossings / cutoff;

    // The sinc's own scale (cutoff) keeps amplitudes; step keeps the filter's gain, since a
    // response at a lower rate has fewer samples to sum.
    const auto gain = cutoff * step;

    juce::AudioBuffer<float> result (numChannels, outputLength);
    std::vector<double> sums ((size_t) numChannels);

    for (int m = 0; m < outputLength; ++m)
    {
        const auto centre = m * step;
        const auto first = juce::jmax (0, (int) std::ceil (centre - halfWidth));
        const auto last = juce::jmin (inputLength - 1, (int) std::floor (centre + halfWidth));
        std::fill (sums.begin(), sums.end(), 0.0);

        for (int k = first; k <= last; ++k)
        {
            const auto position = std::abs (centre - k) * cutoff * tablePointsPerCrossing;
            const auto index = (size_t) position;

            if (index + 1 >= table.size())
                continue;

            const auto fraction = position - (double) index;
            const auto weight = table[index] + fraction * (table[index + 1] - table[index]);

            for (int channel = 0; channel < numChannels; ++channel)
                sums[(size_t) channel] += weight * response.getSample (channel, k);
        }

        for (int channel = 0; channel < numChannels; ++channel)
            result.setSample (channel, m, (float) (gain * sums[(size_t) channel]));
    }

    return result;
}

} // namespace velnor
