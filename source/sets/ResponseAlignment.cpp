#include "ResponseAlignment.h"

#include "dsp/BandLimitedResampler.h"
#include "dsp/DirectSoundWindow.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

namespace
{
    double normalisedSinc (double x) noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        return std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
    }
} // namespace

//==============================================================================
void FractionalDelay::addDelayed (std::vector<double>& destination, const std::vector<double>& source,
                                  double delaySamples, double gain)
{
    const auto whole = (long) std::floor (delaySamples);
    const auto fraction = delaySamples - (double) whole;
    const auto destinationLength = (long) destination.size();

    if (fraction < 1.0e-9)
    {
        for (long j = 0; j < (long) source.size(); ++j)
        {
            const auto n = j + whole;

            if (n >= 0 && n < destinationLength)
                destination[(size_t) n] += gain * source[(size_t) j];
        }

        return;
    }

    // A Kaiser-windowed sinc of 64 taps: flat within 0.01 dB to 0.8 of Nyquist, which is beyond
    // anything the direct sound of a head-related response carries at the rates used here.
    constexpr long halfLength = 32;
    constexpr double beta = 8.0;
    std::vector<double> kernel ((size_t) (2 * halfLength));

    for (long t = -halfLength + 1; t <= halfLength; ++t)
    {
        const auto x = (double) t - fraction;
        kernel[(size_t) (t + halfLength - 1)] = normalisedSinc (x) * KaiserWindow::at (x / (double) halfLength, beta);
    }

    for (long j = 0; j < (long) source.size(); ++j)
    {
        const auto value = gain * source[(size_t) j];

        if (value == 0.0)
            continue;

        for (long t = -halfLength + 1; t <= halfLength; ++t)
        {
            const auto n = j + whole + t;

            if (n >= 0 && n < destinationLength)
                destination[(size_t) n] += value * kernel[(size_t) (t + halfLength - 1)];
        }
    }
}

//==============================================================================
double OnsetDetector::findOnset (const std::vector<double>& signal, double thresholdDb)
{
    return velnor::findOnset (signal.data(), (int) signal.size(), thresholdDb);
}

double OnsetDetector::findLeadingOnset (const StereoResponse& response)
{
    return std::min (findOnset (response.left), findOnset (response.right));
}

StereoResponse OnsetDetector::alignedTo (const StereoResponse& response, double targetOnset, size_t length)
{
    StereoResponse result (length, response.sampleRate);
    const auto shift = targetOnset - findLeadingOnset (response);

    for (int ear = 0; ear < 2; ++ear)
        FractionalDelay::addDelayed (result.ear (ear), response.ear (ear), shift, 1.0);

    return result;
}

} // namespace velnor
