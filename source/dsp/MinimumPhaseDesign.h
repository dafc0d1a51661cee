#pragma once

#include <cstddef>
#include <vector>

namespace velnor
{

/** Minimum-phase filters from a magnitude response, on the single-precision FFT that every
    build has (SpectralTools does the same in double precision where the native build links
    FFTW's double-precision library, and the response generator's bytes depend on it). A
    correction a user loads into the plug-in has to be designed on Windows too. Not for the
    audio thread. */
struct MinimumPhaseDesign
{
    /** The filter, taps long, whose magnitude response is `magnitude`: the bins 0 to N / 2 of
        an N-point spectrum (N even, at least 4). The last eighth of the taps is faded out with
        half a Hann window, so that cutting the response short adds no ripple. */
    static std::vector<float> fromMagnitude (const std::vector<double>& magnitude, size_t taps);
};

} // namespace velnor
