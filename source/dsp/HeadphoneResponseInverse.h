#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace velnor
{

/** The correction of a pair of headphones from their measured responses: each ear's power
    response averaged over the repositionings (so that what changes each time the headphones
    are put on again counts for what it is on average, not as it was once), inverted over
    lowestFrequency to highestFrequency around the level both ears have on average there, with
    at most largestBoostDb of boost, tapered to no correction within half an octave outside the
    band, and made minimum-phase.

    Plain C++ on the project's FFT, for whatever reads the measurements (a SOFA file's
    SimpleHeadphoneIR data); not for the audio thread. */
struct HeadphoneResponseInverse
{
    /** One repositioning: the left and the right ear's impulse response. */
    using Measurement = std::array<std::vector<float>, 2>;

    /** The inverse filter of each ear, taps long, at the measurements' rate. Throws
        std::invalid_argument for no measurements, or responses that are empty or silent. */
    static std::array<std::vector<float>, 2> design (const std::vector<Measurement>& measurements,
                                                     double sampleRate, size_t taps);

    static constexpr double lowestFrequency = 40.0;
    static constexpr double highestFrequency = 16000.0;
    static constexpr double largestBoostDb = 12.0;
    static constexpr double largestCutDb = 30.0;
};

} // namespace velnor
