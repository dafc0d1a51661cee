#include "RoomAcoustics.h"

#include "DoubleRealFft.h"
#include "ResponseAlignment.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** An octave band of a response: its spectrum weighted 1 within the band and falling along
        a raised cosine over a sixth of an octave outside each edge, so that the band filter
        barely rings. */
    std::vector<double> octaveBand (const std::vector<double>& response, double sampleRate, double centreHz)
    {
        const auto& fft = DoubleRealFft::forSize (DoubleRealFft::nextPowerOfTwo (2 * response.size()));
        auto spectrum = fft.forward (response);
        const auto lowEdge = centreHz / std::sqrt (2.0), highEdge = centreHz * std::sqrt (2.0);
        const auto transition = std::log2 (2.0) / 6.0;

        for (size_t bin = 0; bin < spectrum.size(); ++bin)
        {
            const auto frequency = (double) bin * sampleRate / (double) fft.getSize();
            auto weight = 0.0;

            if (frequency > 0.0)
            {
                const auto below = std::log2 (lowEdge / frequency), above = std::log2 (frequency / highEdge);
                const auto outside = std::max (below, above);
                weight = outside <= 0.0 ? 1.0 : outside >= transition ? 0.0 : 0.5 + 0.5 * std::cos (pi * outside / transition);
            }

            spectrum[bin] *= weight;
        }

        auto band = fft.inverse (spectrum);
        band.resize (response.size());
        return band;
    }
} // namespace

std::vector<double> RoomAcoustics::energyDecayDb (const std::vector<double>& response, size_t step)
{
    const auto onset = (size_t) std::max (0.0, std::floor (OnsetDetector::findOnset (response)));
    std::vector<double> remaining (response.size() > onset ? response.size() - onset : 0, 0.0);
    auto sum = 0.0;

    for (size_t n = remaining.size(); n-- > 0;)
    {
        sum += response[onset + n] * response[onset + n];
        remaining[n] = sum;
    }

    std::vector<double> decay;

    if (remaining.empty() || ! (remaining[0] > 0.0))
        return decay;

    for (size_t n = 0; n < remaining.size() && remaining[n] > 0.0; n += std::max<size_t> (1, step))
        decay.push_back (10.0 * std::log10 (remaining[n] / remaining[0]));

    return decay;
}

double RoomAcoustics::reverberationTime (const std::vector<double>& response, double sampleRate, double centreHz)
{
    if (response.empty() || centreHz * std::sqrt (2.0) >= 0.5 * sampleRate)
        return -1.0;

    const auto decay = energyDecayDb (octaveBand (response, sampleRate, centreHz));
    const auto first = std::find_if (decay.begin(), decay.end(), [] (double db) { return db <= fitStartDb; });
    const auto last = std::find_if (first, decay.end(), [] (double db) { return db < fitEndDb; });

    // The whole fitted stretch must lie inside the response, and hold enough of it to fit.
    if (last == decay.end() || std::distance (first, last) < 8)
        return -1.0;

    // Least squares of decibels against seconds.
    double count = 0.0, sumT = 0.0, sumD = 0.0, sumTT = 0.0, sumTD = 0.0;

    for (auto it = first; it != last; ++it)
    {
        const auto t = (double) std::distance (decay.begin(), it) / sampleRate;
        count += 1.0;
        sumT += t;
        sumD += *it;
        sumTT += t * t;
        sumTD += t * *it;
    }

    const auto slope = (count * sumTD - sumT * sumD) / (count * sumTT - sumT * sumT);
    return slope < 0.0 ? -60.0 / slope : -1.0;
}

} // namespace velnor
