#pragma once

#include <cstddef>
#include <vector>

namespace velnor
{

/** Spectral helpers: power spectra, fractional-octave smoothing, minimum-phase design and
    convolution. All spectra here hold the bins 0 to fftSize / 2 of a real signal. */
struct SpectralTools
{
    static std::vector<double> powerSpectrum (const std::vector<double>& signal, size_t fftSize);

    /** Averages the power over a band 1/bandsPerOctave octave wide around each bin. */
    static std::vector<double> smoothFractionalOctave (const std::vector<double>& power, double bandsPerOctave);

    /** The minimum-phase impulse response (taps long) whose magnitude response is the given one. */
    static std::vector<double> minimumPhase (const std::vector<double>& magnitude, size_t taps);

    /** Full linear convolution, length a.size() + b.size() - 1. */
    static std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b);
};

} // namespace velnor
