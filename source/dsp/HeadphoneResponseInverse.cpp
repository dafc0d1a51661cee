#include "HeadphoneResponseInverse.h"

#include "MinimumPhaseDesign.h"
#include "RealFft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velnor
{

namespace
{
    size_t powerOfTwoAtLeast (size_t value)
    {
        size_t size = 1;

        while (size < value)
            size *= 2;

        return size;
    }

    /** How much of the correction a frequency gets: all of it within the band, falling along
        half a cosine to none half an octave outside it. */
    double bandWeight (double frequency)
    {
        const auto octavesOutside = std::max (std::log2 (HeadphoneResponseInverse::lowestFrequency / frequency),
                                              std::log2 (frequency / HeadphoneResponseInverse::highestFrequency));

        if (octavesOutside <= 0.0)
            return 1.0;

        if (octavesOutside >= 0.5)
            return 0.0;

        return 0.5 + 0.5 * std::cos (3.14159265358979323846 * octavesOutside / 0.5);
    }
} // namespace

std::array<std::vector<float>, 2> HeadphoneResponseInverse::design (const std::vector<Measurement>& measurements,
                                                                    double sampleRate, size_t taps)
{
    if (measurements.empty())
        throw std::invalid_argument ("no measurements of the headphones");

    size_t longest = 0;

    for (const auto& measurement : measurements)
        for (const auto& response : measurement)
            longest = std::max (longest, response.size());

    const auto size = powerOfTwoAtLeast (std::max ({ longest, taps, (size_t) 2048 }) * 4);
    const auto numBins = size / 2 + 1;
    const RealFft fft ((int) size);
    AlignedFloats time (size), spectrum (size + 2);

    // Each ear's power response, averaged over the repositionings.
    std::array<std::vector<double>, 2> levelDb;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double> power (numBins, 0.0);

        for (const auto& measurement : measurements)
        {
            const auto& response = measurement[ear];

            if (response.empty())
                throw std::invalid_argument ("an empty response");

            time.clear();
            std::copy (response.begin(), response.end(), time.data());
            fft.forward (time.data(), spectrum.data());

            for (size_t k = 0; k < numBins; ++k)
                power[k] += (double) spectrum.data()[2 * k] * spectrum.data()[2 * k] + (double) spectrum.data()[2 * k + 1] * spectrum.data()[2 * k + 1];
        }

        levelDb[ear].resize (numBins);

        for (size_t k = 0; k < numBins; ++k)
            levelDb[ear][k] = 10.0 * std::log10 (std::max (power[k] / (double) measurements.size(), 1.0e-30));
    }

    // The level both ears have on average within the band, each band of the logarithmic
    // frequency scale counting the same (bins weighted by 1 / f).
    double sum = 0.0, weights = 0.0;

    for (size_t k = 1; k < numBins; ++k)
    {
        const auto frequency = (double) k * sampleRate / (double) size;

        if (frequency < lowestFrequency || frequency > highestFrequency)
            continue;

        sum += (levelDb[0][k] + levelDb[1][k]) / (2.0 * frequency);
        weights += 1.0 / frequency;
    }

    if (weights <= 0.0 || sum / weights < -250.0)
        throw std::invalid_argument ("the responses are silent within the band, or the rate leaves no band");

    const auto reference = sum / weights;
    std::array<std::vector<float>, 2> inverse;

    for (size_t ear = 0; ear < 2; ++ear)
    {
        std::vector<double> magnitude (numBins);

        for (size_t k = 0; k < numBins; ++k)
        {
            const auto frequency = std::max ((double) k, 0.5) * sampleRate / (double) size;
            const auto correction = std::clamp (reference - levelDb[ear][k], -largestCutDb, largestBoostDb);
            magnitude[k] = std::pow (10.0, bandWeight (frequency) * correction / 20.0);
        }

        inverse[ear] = MinimumPhaseDesign::fromMagnitude (magnitude, taps);
    }

    return inverse;
}

} // namespace velnor
