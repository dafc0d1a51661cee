#include "MinimumPhaseDesign.h"

#include "RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace velnor
{

std::vector<float> MinimumPhaseDesign::fromMagnitude (const std::vector<double>& magnitude, size_t taps)
{
    if (magnitude.size() < 3)
        throw std::invalid_argument ("a magnitude response needs at least three bins");

    // Homomorphic design: the causal part of the real cepstrum of log |H| is the cepstrum of the
    // minimum-phase filter of that magnitude.
    const auto size = (magnitude.size() - 1) * 2;
    const RealFft fft ((int) size);
    AlignedFloats time (size), spectrum (size + 2);
    const auto scale = 1.0f / (float) size;

    for (size_t k = 0; k < magnitude.size(); ++k)
    {
        spectrum.data()[2 * k] = (float) std::log (std::max (magnitude[k], 1.0e-12));
        spectrum.data()[2 * k + 1] = 0.0f;
    }

    fft.inverse (spectrum.data(), time.data());

    for (size_t n = 0; n < size; ++n)
    {
        const auto weight = n == 0 || n == size / 2 ? 1.0f : n < size / 2 ? 2.0f : 0.0f;
        time.data()[n] *= weight * scale;
    }

    fft.forward (time.data(), spectrum.data());

    for (size_t k = 0; k < magnitude.size(); ++k)
    {
        const auto value = std::exp (std::complex<double> (spectrum.data()[2 * k], spectrum.data()[2 * k + 1]));
        spectrum.data()[2 * k] = (float) value.real();
        spectrum.data()[2 * k + 1] = (float) value.imag();
    }

    fft.inverse (spectrum.data(), time.data());

    std::vector<float> impulse (std::min (taps, size));

    for (size_t n = 0; n < impulse.size(); ++n)
        impulse[n] = time.data()[n] * scale;

    const auto fadeLength = impulse.size() / 8;

    for (size_t i = 0; i < fadeLength; ++i)
        impulse[impulse.size() - 1 - i] *= (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * (double) i / (double) fadeLength));

    return impulse;
}

} // namespace velnor
