#pragma once

#include "StereoResponse.h"
#include "dsp/BandLimitedResampler.h"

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

/** Band-limited delays by fractions of a sample. */
struct FractionalDelay
{
    /** Adds gain * source (n - delay) to destination (n), for every n inside destination.
        The delay may be negative and need not be a whole number of samples. */
    static void addDelayed (std::vector<double>& destination, const std::vector<double>& source,
                            double delaySamples, double gain);
};

/** Where a response starts: the first crossing of a level relative to its peak. */
struct OnsetDetector
{
    static constexpr double defaultThresholdDb = -20.0;

    /** The fractional sample position at which |signal| first reaches the threshold. */
    static double findOnset (const std::vector<double>& signal, double thresholdDb = defaultThresholdDb);

    /** The onset of whichever ear is reached first. */
    static double findLeadingOnset (const StereoResponse& response);

    /** Returns a copy of the response, both ears delayed alike so that its leading onset lies at
        targetOnset; the result has the given length. */
    static StereoResponse alignedTo (const StereoResponse& response, double targetOnset, size_t length);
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
