#include "SimulatedRoom.h"

#include "sets/DoubleRealFft.h"
#include "Filters.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double speedOfSound = 343.0;

    // The room (x forwards, y to the left, z up, metres) and the listener in it: centred between
    // the side walls, a little nearer the back wall, ears at the height of a seated listener.
    constexpr std::array<double, 3> roomSize { 6.5, 5.5, 3.6 };
    constexpr std::array<double, 3> listener { 2.9, 2.75, 1.2 };
    constexpr double speakerDistance = 2.0;
    constexpr double reflectionCoefficient = 0.5;
    constexpr int maximumOrder = 2;

    constexpr double reverberationTime = 0.25;
    constexpr double tailStartSeconds = 0.020;
    constexpr double tailFadeInSeconds = 0.005;

    // The tail's energy relative to the direct sound. Sabine's critical distance of this room,
    // 0.057 * sqrt (V / RT60) = 1.29 m, puts the reverberant energy at 2 m at (2 / 1.29)^2 = 2.4
    // times the direct energy; a third of an exponential decay with RT60 0.25 s is left after
    // 20 ms, so the tail carries about 0.8 times the direct energy.
    constexpr double tailToDirectEnergy = 0.8;

    // Diffuse noise is built from this many uniformly spread directions; more make no audible
    // difference to its interaural coherence.
    constexpr int numDiffuseDirections = 64;

    constexpr size_t equaliserFftSize = 8192;
    constexpr size_t equaliserTaps = 2048;
    constexpr double equaliserLimitDb = 12.0;

    /** SplitMix64 with Box–Muller: a fixed, portable sequence (the standard library's
        distributions differ between implementations). */
    class GaussianNoise
    {
    public:
        explicit GaussianNoise (uint64_t seed) : state (seed) {}

        double next()
        {
            if (hasSpare)
            {
                hasSpare = false;
                return spare;
            }

            const auto u1 = (double) ((nextBits() >> 11) + 1) / 9007199254740993.0;     // (0, 1]
            const auto u2 = (double) (nextBits() >> 11) / 9007199254740992.0;           // [0, 1)
            const auto radius = std::sqrt (-2.0 * std::log (u1));
            spare = radius * std::sin (2.0 * pi * u2);
            hasSpare = true;
            return radius * std::cos (2.0 * pi * u2);
        }

    private:
        uint64_t nextBits()
        {
            auto z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        }

        uint64_t state;
        double spare = 0.0;
        bool hasSpare = false;
    };

    double energy (const StereoResponse& response)
    {
        double sum = 0.0;

        for (int ear = 0; ear < 2; ++ear)
            for (auto sample : response.ear (ear))
                sum += sample * sample;

        return sum;
    }

    std::vector<double> designDiffuseFieldEqualiser (const SofaHrirSet& hrirs)
    {
        std::vector<double> average (equaliserFftSize / 2 + 1, 0.0);

        for (size_t m = 0; m < hrirs.size(); ++m)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto power = SpectralTools::powerSpectrum (hrirs.getMeasurement (m).ear (ear), equaliserFftSize);

                for (size_t k = 0; k < average.size(); ++k)
                    average[k] += 0.5 * hrirs.getSolidAngleWeight (m) * power[k];
            }
        }

        average = SpectralTools::smoothFractionalOctave (average, 3.0);

        // The inverse is limited around its mid-band level: below 100 Hz and above 18 kHz the
        // average mostly shows the measuring loudspeaker's limits, which must not be boosted.
        const auto binHz = hrirs.getSampleRate() / (double) equaliserFftSize;
        double midBandLog = 0.0;
        int midBandBins = 0;

        for (auto k = (size_t) (500.0 / binHz); k <= (size_t) (2000.0 / binHz); ++k, ++midBandBins)
            midBandLog += std::log (average[k]);

        const auto midBand = std::exp (midBandLog / (double) midBandBins);
        const auto limit = std::pow (10.0, equaliserLimitDb / 20.0);
        std::vector<double> magnitude (average.size());

        for (size_t k = 0; k < magnitude.size(); ++k)
            magnitude[k] = std::clamp (std::sqrt (midBand / std::max (average[k], 1.0e-30)), 1.0 / limit, limit);

        return SpectralTools::minimumPhase (magnitude, equaliserTaps);
    }
}

SimulatedRoom::SimulatedRoom (const SofaHrirSet& headResponses)
    : hrirs (headResponses)
{
    diffuseFieldEqualiser = designDiffuseFieldEqualiser (hrirs);

    // The head-related spectra of the diffuse directions, kept for building tails in the
    // frequency domain: there white noise is a complex Gaussian number per bin, so every tail
    // costs a multiply-add per direction and bin instead of a convolution per direction.
    const auto length = (size_t) std::llround (lengthSeconds * hrirs.getSampleRate());
    tailFftSize = DoubleRealFft::nextPowerOfTwo (length);
    const auto& fft = DoubleRealFft::forSize (tailFftSize);
    const auto goldenAngle = pi * (3.0 - std::sqrt (5.0));

    for (int i = 0; i < numDiffuseDirections; ++i)
    {
        // A Fibonacci lattice spreads the directions evenly over the sphere.
        const auto z = 1.0 - (2.0 * i + 1.0) / (double) numDiffuseDirections;
        const auto elevation = std::asin (z) * 180.0 / pi;
        const auto azimuth = std::fmod (goldenAngle * i, 2.0 * pi) * 180.0 / pi;
        const auto response = hrirs.responseAt (azimuth, elevation);

        diffuseSpectraLeft.push_back (fft.forward (response.left));
        diffuseSpectraRight.push_back (fft.forward (response.right));
    }
}

void SimulatedRoom::addImageSources (StereoResponse& response, double azimuth, double elevation, double& directEnergy) const
{
    const auto az = azimuth * pi / 180.0;
    const auto el = elevation * pi / 180.0;
    const std::array<double, 3> source { listener[0] + speakerDistance * std::cos (el) * std::cos (az),
                                         listener[1] + speakerDistance * std::cos (el) * std::sin (az),
                                         listener[2] + speakerDistance * std::sin (el) };

    // Along each axis the images of the source lie at 2 m L +/- s; the one at 2 m L + s has
    // |2 m| reflections, the one at 2 m L - s has |2 m - 1|.
    struct AxisImage { double coordinate; int reflections; };
    std::array<std::vector<AxisImage>, 3> axisImages;

    for (size_t axis = 0; axis < 3; ++axis)
    {
        for (int m = -1; m <= 1; ++m)
        {
            const auto shift = 2.0 * m * roomSize[axis];
            axisImages[axis].push_back ({ shift + source[axis], std::abs (2 * m) });
            axisImages[axis].push_back ({ shift - source[axis], std::abs (2 * m - 1) });
        }
    }

    for (const auto& x : axisImages[0])
    {
        for (const auto& y : axisImages[1])
        {
            for (const auto& z : axisImages[2])
            {
                const auto order = x.reflections + y.reflections + z.reflections;

                if (order > maximumOrder)
                    continue;

                const auto dx = x.coordinate - listener[0];
                const auto dy = y.coordinate - listener[1];
                const auto dz = z.coordinate - listener[2];
                const auto distance = std::sqrt (dx * dx + dy * dy + dz * dz);
                const auto arrivalAzimuth = std::atan2 (dy, dx) * 180.0 / pi;
                const auto arrivalElevation = std::atan2 (dz, std::sqrt (dx * dx + dy * dy)) * 180.0 / pi;

                const auto head = hrirs.responseAt (arrivalAzimuth, arrivalElevation);
                const auto gain = std::pow (reflectionCoefficient, order) * speakerDistance / distance;
                const auto arrival = distance / speedOfSound * response.sampleRate;
                const auto shift = arrival - OnsetDetector::findLeadingOnset (head);

                for (int ear = 0; ear < 2; ++ear)
                    FractionalDelay::addDelayed (response.ear (ear), head.ear (ear), shift, gain);

                if (order == 0)
                    directEnergy = energy (head);
            }
        }
    }
}

void SimulatedRoom::addDiffuseTail (StereoResponse& response, double directEnergy, uint64_t seed) const
{
    GaussianNoise noise (seed);
    const auto& fft = DoubleRealFft::forSize (tailFftSize);
    const auto numBins = fft.getNumBins();
    std::vector<std::complex<double>> left (numBins), right (numBins);

    for (size_t d = 0; d < diffuseSpectraLeft.size(); ++d)
    {
        for (size_t k = 1; k + 1 < numBins; ++k)
        {
            const std::complex<double> white (noise.next(), noise.next());
            left[k] += multiply (white, diffuseSpectraLeft[d][k]);
            right[k] += multiply (white, diffuseSpectraRight[d][k]);
        }
    }

    const auto leftNoise = fft.inverse (left);
    const auto rightNoise = fft.inverse (right);

    // The tail starts a fixed time after the direct sound's arrival.
    const auto sampleRate = response.sampleRate;
    const auto start = speakerDistance / speedOfSound * sampleRate + tailStartSeconds * sampleRate;
    const auto fadeIn = tailFadeInSeconds * sampleRate;
    const auto decayPerSample = 3.0 * std::log (10.0) / (reverberationTime * sampleRate);

    StereoResponse tail (response.length(), sampleRate);

    for (size_t n = 0; n < response.length(); ++n)
    {
        const auto t = (double) n - start;

        if (t < 0.0)
            continue;

        const auto envelope = std::exp (-decayPerSample * t) * (t < fadeIn ? 0.5 - 0.5 * std::cos (pi * t / fadeIn) : 1.0);
        tail.left[n] = envelope * leftNoise[n % tailFftSize];
        tail.right[n] = envelope * rightNoise[n % tailFftSize];
    }

    const auto scale = std::sqrt (tailToDirectEnergy * directEnergy / std::max (energy (tail), 1.0e-30));

    for (int ear = 0; ear < 2; ++ear)
        for (size_t n = 0; n < response.length(); ++n)
            response.ear (ear)[n] += scale * tail.ear (ear)[n];
}

StereoResponse SimulatedRoom::responseFor (double azimuth, double elevation, uint64_t seed) const
{
    const auto length = (size_t) std::llround (lengthSeconds * hrirs.getSampleRate());
    StereoResponse room (length, hrirs.getSampleRate());
    double directEnergy = 0.0;

    addImageSources (room, azimuth, elevation, directEnergy);
    addDiffuseTail (room, directEnergy, seed);

    StereoResponse result (length, room.sampleRate);

    for (int ear = 0; ear < 2; ++ear)
    {
        auto equalised = SpectralTools::convolve (room.ear (ear), diffuseFieldEqualiser);
        equalised.resize (length);
        result.ear (ear) = std::move (equalised);
    }

    return result;
}

} // namespace velnor
