#pragma once

#include "dsp/BandLimitedResampler.h"
#include "tracking/ResponseAlignment.h"

#include <cstddef>
#include <vector>

namespace velnor
{

/** Fourth-order Linkwitz–Riley low-pass: two identical second-order Butterworth sections, so
    that it sums flat with the matching high-pass a bass-managed system would use. */
class LinkwitzRileyLowPass
{
public:
    LinkwitzRileyLowPass (double cutoffHz, double sampleRate);

    void process (std::vector<double>& signal) const;

private:
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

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
