#pragma once

#include "StereoResponse.h"

#include <vector>

namespace velnor
{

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

} // namespace velnor
