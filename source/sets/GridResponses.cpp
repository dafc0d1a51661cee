#include "GridResponses.h"

#include "ResponseAlignment.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

GridResponses::GridResponses (HeadTrackingData data) : grid (std::move (data))
{
}

StereoResponse GridResponses::responseAt (double azimuth, double elevation) const
{
    using Data = HeadTrackingData;
    const auto row = std::clamp ((elevation - Data::lowestElevation) / Data::stepDegrees, 0.0, (double) (Data::numElevations - 1));
    const auto lowerRow = std::min ((int) row, Data::numElevations - 2);
    const auto rowFraction = row - lowerRow;

    auto column = std::fmod (azimuth / Data::stepDegrees, (double) Data::numAzimuths);
    if (column < 0.0)
        column += Data::numAzimuths;

    const auto leftColumn = std::min ((int) column, Data::numAzimuths - 1);
    const auto rightColumn = (leftColumn + 1) % Data::numAzimuths;
    const auto columnFraction = column - leftColumn;

    const std::pair<int, double> corners[] = {
        { lowerRow * Data::numAzimuths + leftColumn, (1.0 - rowFraction) * (1.0 - columnFraction) },
        { lowerRow * Data::numAzimuths + rightColumn, (1.0 - rowFraction) * columnFraction },
        { (lowerRow + 1) * Data::numAzimuths + leftColumn, rowFraction * (1.0 - columnFraction) },
        { (lowerRow + 1) * Data::numAzimuths + rightColumn, rowFraction * columnFraction },
    };

    StereoResponse result (responseLength, Data::sampleRate);

    for (int ear = 0; ear < 2; ++ear)
    {
        std::vector<double> blended (Data::responseTaps, 0.0);
        auto onset = 0.0;

        for (const auto& [point, weight] : corners)
        {
            if (weight == 0.0)
                continue;

            const auto& taps = grid.tapsOf (point, ear);

            for (size_t n = 0; n < blended.size(); ++n)
                blended[n] += weight * taps[n];

            onset += weight * grid.onsetOf (point, ear);
        }

        FractionalDelay::addDelayed (result.ear (ear), blended, onset - Data::leadSamples, 1.0);
    }

    return result;
}

} // namespace velnor
