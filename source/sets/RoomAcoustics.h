#pragma once

#include <cstddef>
#include <vector>

namespace velnor
{

/** What a room's responses say of its reverberation, by Schroeder's backward integration: the
    energy still to come at each moment, from the response's onset, in dB under the whole. */
namespace RoomAcoustics
{
    /** The energy decay of a response from its onset on, every `step` samples, in dB (0 at the
        start, falling). Stops where the energy is gone. */
    std::vector<double> energyDecayDb (const std::vector<double>& response, size_t step = 1);

    /** The reverberation time T30 in the octave band around centreHz: the slope of the band's
        energy decay between -5 and -35 dB, fitted by least squares, taken to -60 dB. Negative
        where the decay does not reach -35 dB within the response. */
    double reverberationTime (const std::vector<double>& response, double sampleRate, double centreHz);

    inline constexpr double fitStartDb = -5.0, fitEndDb = -35.0;
}

} // namespace velnor
