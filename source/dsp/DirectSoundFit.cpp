#include "DirectSoundFit.h"

#include "RealFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace velnor
{

namespace directSoundFitting
{
    using Complex = std::complex<double>;

    double onsetOf (const BinauralResponse& response)
    {
        float peak = 0.0f;
        for (const auto* ear : { &response.left, &response.right })
            for (auto sample : *ear)
                peak = std::max (peak, std::abs (sample));

        const auto threshold = 0.1f * peak;
        const auto length = std::min (response.left.size(), response.right.size());

        // Where the earlier ear first reaches a tenth of the peak, between the two samples
        // around the crossing.
        const auto level = [&response] (size_t i) { return std::max (std::abs (response.left[i]), std::abs (response.right[i])); };

        for (size_t i = 1; i < length; ++i)
            if (level (i) >= threshold)
                return (double) (i - 1) + (threshold - level (i - 1)) / (level (i) - level (i - 1));

        return 0.0;
    }

    /** Solves the regularised least squares of the speakers' harmonics: [channel][speaker]. */
    std::vector<double> leastSquares (const std::vector<Direction>& directions, int order)
    {
        const auto numChannels = SphericalHarmonics::numChannels (order);
        const auto numSpeakers = (int) directions.size();
        const auto values = SphericalHarmonics::evaluate (directions, order);
        std::vector<double> y ((size_t) (numSpeakers * numChannels));

        for (int s = 0; s < numSpeakers; ++s)
            for (int c = 0; c < numChannels; ++c)
                y[(size_t) (s * numChannels + c)] = values[(size_t) s][(size_t) c];

        // (Yᵀ Y + λ I)⁻¹ Yᵀ by Gauss–Jordan elimination on [Yᵀ Y + λ I | Yᵀ].
        std::vector<double> gram ((size_t) (numChannels * numChannels), 0.0);

        for (int a = 0; a < numChannels; ++a)
            for (int b = 0; b < numChannels; ++b)
                for (int s = 0; s < numSpeakers; ++s)
                    gram[(size_t) (a * numChannels + b)] += y[(size_t) (s * numChannels + a)] * y[(size_t) (s * numChannels + b)];

        double trace = 0.0;
        for (int a = 0; a < numChannels; ++a)
            trace += gram[(size_t) (a * numChannels + a)];

        const auto width = numChannels + numSpeakers;
        std::vector<double> m ((size_t) (numChannels * width), 0.0);

        for (int a = 0; a < numChannels; ++a)
        {
            for (int b = 0; b < numChannels; ++b)
                m[(size_t) (a * width + b)] = gram[(size_t) (a * numChannels + b)] + (a == b ? 1.0e-3 * trace / numChannels : 0.0);

            for (int s = 0; s < numSpeakers; ++s)
                m[(size_t) (a * width + numChannels + s)] = y[(size_t) (s * numChannels + a)];
        }

        for (int column = 0; column < numChannels; ++column)
        {
            auto pivot = column;
            for (int row = column + 1; row < numChannels; ++row)
                if (std::abs (m[(size_t) (row * width + column)]) > std::abs (m[(size_t) (pivot * width + column)]))
                    pivot = row;

            for (int k = 0; k < width; ++k)
                std::swap (m[(size_t) (column * width + k)], m[(size_t) (pivot * width + k)]);

            const auto diagonal = m[(size_t) (column * width + column)];
            for (int k = 0; k < width; ++k)
                m[(size_t) (column * width + k)] /= diagonal;

            for (int row = 0; row < numChannels; ++row)
            {
                if (row == column)
                    continue;

                const auto factor = m[(size_t) (row * width + column)];
                for (int k = 0; k < width; ++k)
                    m[(size_t) (row * width + k)] -= factor * m[(size_t) (column * width + k)];
            }
        }

        std::vector<double> solver ((size_t) (numChannels * numSpeakers));
        for (int c = 0; c < numChannels; ++c)
            for (int s = 0; s < numSpeakers; ++s)
                solver[(size_t) (c * numSpeakers + s)] = m[(size_t) (c * width + numChannels + s)];

        return solver;
    }
} // namespace directSoundFitting

DirectSoundFit DirectSoundFit::of (const std::vector<Direction>& directions, const std::vector<BinauralResponse>& responses,
                                   int order, double sampleRate, double magnitudeHz)
{
    using namespace directSoundFitting;

    if (directions.size() != responses.size() || (int) directions.size() < SphericalHarmonics::numChannels (order))
        throw std::invalid_argument ("A direct-sound fit needs a response per direction and a direction per channel at least.");

    const auto numSpeakers = (int) directions.size();
    const auto numChannels = SphericalHarmonics::numChannels (order);
    const auto afterOnset = (int) std::lround (0.0025 * sampleRate);
    const auto fade = std::max (2, (int) std::lround (0.0005 * sampleRate));

    DirectSoundFit fit;
    int latestEnd = 0;
    std::vector<double> onsets;

    for (const auto& response : responses)
        onsets.push_back (onsetOf (response));

    // The speakers' direct sounds arrive up to half a millisecond apart (the measured room's
    // distances): delays that no low order can follow across directions. They are fitted as
    // if all arrived at the speakers' mean onset, each ear's own delay kept.
    double meanOnset = 0.0;
    for (auto onset : onsets)
        meanOnset += onset / (double) onsets.size();

    for (size_t index = 0; index < responses.size(); ++index)
    {
        const auto& response = responses[index];
        const auto end = (int) onsets[index] + afterOnset;
        latestEnd = std::max (latestEnd, end + fade);

        auto& direct = fit.direct.emplace_back (response);
        auto& room = fit.room.emplace_back (response);

        for (auto ear : { &BinauralResponse::left, &BinauralResponse::right })
        {
            auto& d = direct.*ear;
            auto& r = room.*ear;

            for (int i = 0; i < (int) d.size(); ++i)
            {
                const auto w = i < end ? 1.0 : (i < end + fade ? 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (i - end) / fade) : 0.0);
                d[(size_t) i] = (float) (w * d[(size_t) i]);
                r[(size_t) i] -= d[(size_t) i];
            }
        }
    }

    latestEnd += (int) std::ceil (meanOnset - *std::min_element (onsets.begin(), onsets.end()));

    // A transform that holds every direct sound with room to spare for what the fit spreads.
    auto size = 64;
    while (size < 2 * latestEnd)
        size *= 2;

    const auto numBins = size / 2 + 1;
    RealFft fft (size);
    AlignedFloats time ((size_t) size), spectrum ((size_t) size + 2);
    const auto solver = leastSquares (directions, order);
    const auto magnitudeBin = (int) std::ceil (magnitudeHz * size / sampleRate);
    const auto keep = std::min (size, latestEnd + fade);

    fit.fitted.assign ((size_t) numChannels, {});

    for (auto ear : { &BinauralResponse::left, &BinauralResponse::right })
    {
        // Every speaker's direct sound's spectrum, [speaker][bin].
        std::vector<std::vector<Complex>> targets ((size_t) numSpeakers, std::vector<Complex> ((size_t) numBins));

        for (int s = 0; s < numSpeakers; ++s)
        {
            const auto& d = fit.direct[(size_t) s].*ear;
            time.clear();
            std::copy (d.begin(), d.begin() + std::min ((ptrdiff_t) size, (ptrdiff_t) d.size()), time.data());
            fft.forward (time.data(), spectrum.data());

            const auto shift = meanOnset - onsets[(size_t) s];

            for (int k = 0; k < numBins; ++k)
                targets[(size_t) s][(size_t) k] = Complex { spectrum.data()[2 * k], spectrum.data()[2 * k + 1] }
                                                  * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * shift / size);
        }

        std::vector<std::vector<Complex>> filters ((size_t) numChannels, std::vector<Complex> ((size_t) numBins));
        std::vector<Complex> wanted ((size_t) numSpeakers), previous ((size_t) numSpeakers);
        constexpr int magnitudeRounds = 1;

        // The speakers' harmonics, [speaker][channel], to render a fit at each of them.
        const auto harmonics = SphericalHarmonics::evaluate (directions, order);

        const auto solve = [&] (int k)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                Complex sum;
                for (int s = 0; s < numSpeakers; ++s)
                    sum += solver[(size_t) (c * numSpeakers + s)] * wanted[(size_t) s];
                filters[(size_t) c][(size_t) k] = sum;
            }

            for (int s = 0; s < numSpeakers; ++s)
            {
                Complex rendered;
                for (int c = 0; c < numChannels; ++c)
                    rendered += harmonics[(size_t) s][(size_t) c] * filters[(size_t) c][(size_t) k];
                previous[(size_t) s] = rendered;
            }
        };

        for (int k = 0; k < numBins; ++k)
        {
            if (k < magnitudeBin)
            {
                for (int s = 0; s < numSpeakers; ++s)
                    wanted[(size_t) s] = targets[(size_t) s][(size_t) k];

                solve (k);
                continue;
            }

            // Magnitudes only: from the bin below's phases, a few rounds of taking what the fit
            // renders at each speaker, giving it the speaker's magnitude and fitting again.
            for (int round = 0; round < magnitudeRounds; ++round)
            {
                for (int s = 0; s < numSpeakers; ++s)
                    wanted[(size_t) s] = std::polar (std::abs (targets[(size_t) s][(size_t) k]), std::arg (previous[(size_t) s]));

                solve (k);
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            for (int k = 0; k < numBins; ++k)
            {
                spectrum.data()[2 * k] = (float) filters[(size_t) c][(size_t) k].real();
                spectrum.data()[2 * k + 1] = k == 0 || k == numBins - 1 ? 0.0f : (float) filters[(size_t) c][(size_t) k].imag();
            }

            fft.inverse (spectrum.data(), time.data());
            auto& out = fit.fitted[(size_t) c].*ear;
            out.assign ((size_t) keep, 0.0f);

            for (int i = 0; i < keep; ++i)
            {
                const auto w = i < keep - fade ? 1.0 : 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (i - (keep - fade)) / fade);
                out[(size_t) i] = (float) (w * time.data()[i] / size);
            }
        }
    }

    return fit;
}

} // namespace velnor
