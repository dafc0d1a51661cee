#include "SpectralTools.h"

#include "DoubleRealFft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

std::vector<double> SpectralTools::powerSpectrum (const std::vector<double>& signal, size_t fftSize)
{
    if (signal.size() > fftSize)
        throw std::invalid_argument ("signal longer than the FFT");

    const auto spectrum = DoubleRealFft::forSize (fftSize).forward (signal);
    std::vector<double> power (spectrum.size());

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (spectrum[k]);

    return power;
}

std::vector<double> SpectralTools::smoothFractionalOctave (const std::vector<double>& power, double bandsPerOctave)
{
    const auto numBins = power.size();
    std::vector<double> prefix (numBins + 1, 0.0);

    for (size_t k = 0; k < numBins; ++k)
        prefix[k + 1] = prefix[k] + power[k];

    const auto halfBand = std::pow (2.0, 0.5 / bandsPerOctave);
    std::vector<double> smoothed (numBins, 0.0);

    for (size_t k = 1; k < numBins; ++k)
    {
        const auto low = std::min (k, (size_t) std::ceil ((double) k / halfBand));
        const auto high = std::max (k, std::min (numBins - 1, (size_t) std::floor ((double) k * halfBand)));
        smoothed[k] = (prefix[high + 1] - prefix[low]) / (double) (high - low + 1);
    }

    // The DC bin says nothing about the band the smoothing describes; carry the lowest band over.
    smoothed[0] = numBins > 1 ? smoothed[1] : power[0];
    return smoothed;
}

std::vector<double> SpectralTools::minimumPhase (const std::vector<double>& magnitude, size_t taps)
{
    // Homomorphic design: the causal part of the real cepstrum of log |H| is the cepstrum of the
    // minimum-phase filter with that magnitude.
    const auto fftSize = (magnitude.size() - 1) * 2;
    const auto& fft = DoubleRealFft::forSize (fftSize);
    std::vector<DoubleRealFft::Complex> logMagnitude (magnitude.size());

    for (size_t k = 0; k < magnitude.size(); ++k)
        logMagnitude[k] = std::log (std::max (magnitude[k], 1.0e-12));

    auto cepstrum = fft.inverse (logMagnitude);

    for (size_t n = 1; n < fftSize; ++n)
    {
        if (n < fftSize / 2)
            cepstrum[n] *= 2.0;
        else if (n > fftSize / 2)
            cepstrum[n] = 0.0;
    }

    auto spectrum = fft.forward (cepstrum);

    for (auto& value : spectrum)
        value = std::exp (value);

    auto impulse = fft.inverse (spectrum);
    impulse.resize (std::min (taps, fftSize));

    // A short half-Hann taper keeps the truncation from adding ripple.
    const auto fadeLength = impulse.size() / 8;

    for (size_t i = 0; i < fadeLength; ++i)
        impulse[impulse.size() - 1 - i] *= 0.5 - 0.5 * std::cos (pi * (double) i / (double) fadeLength);

    return impulse;
}

std::vector<double> SpectralTools::convolve (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || b.empty())
        return {};

    const auto resultLength = a.size() + b.size() - 1;
    const auto& fft = DoubleRealFft::forSize (DoubleRealFft::nextPowerOfTwo (resultLength));
    auto spectrumA = fft.forward (a);
    const auto spectrumB = fft.forward (b);

    for (size_t k = 0; k < spectrumA.size(); ++k)
        spectrumA[k] = multiply (spectrumA[k], spectrumB[k]);

    auto result = fft.inverse (spectrumA);
    result.resize (resultLength);
    return result;
}

} // namespace velnor
