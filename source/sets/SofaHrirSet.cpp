#include "SofaHrirSet.h"

#include "ResponseAlignment.h"
#include "dsp/BandLimitedResampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Blended responses keep this many zero samples in front, room for the alignment shifts.
    constexpr size_t leadingMargin = 32;

    double wrapAzimuth (double azimuth) noexcept
    {
        auto wrapped = std::fmod (azimuth, 360.0);
        return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
    }

    double energy (const std::vector<double>& signal) noexcept
    {
        double sum = 0.0;

        for (auto sample : signal)
            sum += sample * sample;

        return sum;
    }
}


bool SofaHrirSet::isLeftEarFirst (const SofaMeasurements& sofa) const
{
    // SOFA puts the left ear first by convention, but not every converter keeps to it, and
    // receiver positions are not to be trusted either (a widely used set places its first,
    // left, receiver on the right). The responses themselves say: for a source on the left
    // (+90 degrees) the left ear is the one that hears it first, or, where both hear it at once,
    // the louder one. Only where neither cue is clear do the positions, then the order, decide.
    size_t leftmost = 0;
    double bestDistance = 1.0e9;

    for (size_t m = 0; m < directions.size(); ++m)
    {
        const auto distance = std::abs (directions[m].azimuth - 90.0) + std::abs (directions[m].elevation);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            leftmost = m;
        }
    }

    const auto& response = measurements[leftmost];
    const auto lead = OnsetDetector::findOnset (response.right) - OnsetDetector::findOnset (response.left);

    if (std::abs (lead) >= 0.0001 * sampleRate)
        return lead > 0.0;

    const auto levelDifference = 10.0 * std::log10 (std::max (energy (response.left), 1.0e-30) / std::max (energy (response.right), 1.0e-30));

    if (std::abs (levelDifference) >= 1.0)
        return levelDifference > 0.0;

    return sofa.leftReceiver != 1;
}

SofaHrirSet::SofaHrirSet (const std::filesystem::path& file, double targetSampleRate)
    : SofaHrirSet (SofaFileReader::read (file, file.filename().string()), file.filename().string(), targetSampleRate)
{
}

SofaHrirSet::SofaHrirSet (const SofaMeasurements& sofa, const std::string& name, double targetSampleRate)
    : sampleRate (targetSampleRate)
{
    const auto numMeasurements = sofa.size();
    const auto numTaps = sofa.numTaps;
    const auto sourceRate = sofa.sampleRate;
    originalSampleRate = sourceRate;
    originalTaps = numTaps;
    description = name + ", " + std::to_string (numMeasurements) + " directions, "
                + std::to_string (numTaps) + " taps at " + std::to_string ((int) sourceRate) + " Hz";

    std::unique_ptr<BandLimitedResampler> resampler;

    if (std::abs (sourceRate - sampleRate) > 1.0e-6)
        resampler = std::make_unique<BandLimitedResampler> (sourceRate, sampleRate);

    for (size_t m = 0; m < numMeasurements; ++m)
    {
        const auto* position = sofa.positions.data() + 3 * m;
        directions.push_back ({ wrapAzimuth (position[0]), position[1] });

        StereoResponse response;
        response.sampleRate = sampleRate;

        for (size_t receiver = 0; receiver < 2; ++receiver)
        {
            const auto* taps = sofa.taps.data() + (m * 2 + receiver) * numTaps;
            std::vector<double> impulse (taps, taps + numTaps);

            // Some sets store a broadband delay beside each response; fold it in.
            if (! sofa.delays.empty())
            {
                const auto delayIndex = sofa.delays.size() >= 2 * numMeasurements ? m * 2 + receiver
                                                                                   : receiver % sofa.delays.size();
                const auto delay = (size_t) std::max (0.0, std::round ((double) sofa.delays[delayIndex]));
                impulse.insert (impulse.begin(), delay, 0.0);
            }

            response.ear ((int) receiver) = resampler != nullptr ? resampler->process (impulse, resampler->outputLengthFor (impulse.size()))
                                                                 : impulse;
        }

        measurements.push_back (std::move (response));
    }

    if (! isLeftEarFirst (sofa))
        for (auto& response : measurements)
            std::swap (response.left, response.right);

    for (const auto& response : measurements)
        onsets.emplace_back (OnsetDetector::findOnset (response.left), OnsetDetector::findOnset (response.right));

    buildRows();
}

void SofaHrirSet::buildRows()
{
    for (size_t m = 0; m < directions.size(); ++m)
    {
        // Elevations are grouped to a hundredth of a degree: sets converted from other formats
        // carry rounding noise in their coordinates.
        const auto elevation = std::round (directions[m].elevation * 100.0) / 100.0;
        auto row = std::find_if (rows.begin(), rows.end(), [elevation] (const Row& r) { return r.elevation == elevation; });

        if (row == rows.end())
        {
            rows.push_back ({ elevation, {} });
            row = rows.end() - 1;
        }

        row->points.emplace_back (directions[m].azimuth, m);
    }

    std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.elevation < b.elevation; });

    for (auto& row : rows)
        std::sort (row.points.begin(), row.points.end());

    // Each row stands for the band of the sphere halfway to its neighbouring rows, shared out
    // evenly among its points; that is close enough for a diffuse-field average.
    solidAngleWeights.assign (directions.size(), 0.0);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto lower = r == 0 ? -90.0 : 0.5 * (rows[r - 1].elevation + rows[r].elevation);
        const auto upper = r + 1 == rows.size() ? 90.0 : 0.5 * (rows[r].elevation + rows[r + 1].elevation);
        const auto bandShare = 0.5 * (std::sin (upper * pi / 180.0) - std::sin (lower * pi / 180.0));

        for (const auto& point : rows[r].points)
            solidAngleWeights[point.second] = bandShare / (double) rows[r].points.size();
    }
}

std::vector<std::pair<size_t, double>> SofaHrirSet::findNeighbours (double azimuth, double elevation) const
{
    const auto target = wrapAzimuth (azimuth);

    auto neighboursOnRow = [target] (const Row& row, double rowWeight)
    {
        std::vector<std::pair<size_t, double>> result;
        const auto& points = row.points;

        if (points.size() == 1)
            return std::vector<std::pair<size_t, double>> { { points.front().second, rowWeight } };

        auto above = std::lower_bound (points.begin(), points.end(), std::make_pair (target, (size_t) 0));
        const auto& next = above == points.end() ? points.front() : *above;
        const auto& previous = above == points.begin() ? points.back() : *(above - 1);

        const auto gap = wrapAzimuth (next.first - previous.first);
        const auto offset = wrapAzimuth (target - previous.first);
        const auto weightNext = gap > 0.0 ? offset / gap : 0.0;

        if (weightNext > 1.0e-9)
            result.emplace_back (next.second, rowWeight * weightNext);

        if (weightNext < 1.0 - 1.0e-9)
            result.emplace_back (previous.second, rowWeight * (1.0 - weightNext));

        return result;
    };

    auto upper = std::lower_bound (rows.begin(), rows.end(), elevation - 0.005,
                                   [] (const Row& row, double value) { return row.elevation < value; });

    if (upper == rows.end())
        return neighboursOnRow (rows.back(), 1.0);

    if (std::abs (upper->elevation - elevation) <= 0.005 || upper == rows.begin())
        return neighboursOnRow (*upper, 1.0);

    const auto& lower = *(upper - 1);
    const auto weightUpper = (elevation - lower.elevation) / (upper->elevation - lower.elevation);
    auto result = neighboursOnRow (*upper, weightUpper);

    for (const auto& neighbour : neighboursOnRow (lower, 1.0 - weightUpper))
        result.push_back (neighbour);

    return result;
}

StereoResponse SofaHrirSet::responseAt (double azimuth, double elevation) const
{
    const auto neighbours = findNeighbours (azimuth, elevation);

    size_t longest = 0;

    for (const auto& neighbour : neighbours)
        longest = std::max (longest, measurements[neighbour.first].length());

    StereoResponse result (longest + 2 * leadingMargin, sampleRate);

    for (int ear = 0; ear < 2; ++ear)
    {
        double targetOnset = 0.0;

        for (const auto& neighbour : neighbours)
        {
            const auto& onset = onsets[neighbour.first];
            targetOnset += neighbour.second * (ear == 0 ? onset.first : onset.second);
        }

        for (const auto& neighbour : neighbours)
        {
            const auto& onset = onsets[neighbour.first];
            const auto shift = targetOnset - (ear == 0 ? onset.first : onset.second);
            FractionalDelay::addDelayed (result.ear (ear), measurements[neighbour.first].ear (ear),
                                         (double) leadingMargin + shift, neighbour.second);
        }
    }

    return result;
}

double SofaHrirSet::getLargestGapDegrees() const
{
    std::vector<std::array<double, 3>> measured;

    for (const auto& direction : directions)
    {
        const auto azimuth = direction.azimuth * pi / 180.0, elevation = direction.elevation * pi / 180.0;
        measured.push_back ({ std::cos (elevation) * std::cos (azimuth), std::cos (elevation) * std::sin (azimuth), std::sin (elevation) });
    }

    double largest = 0.0;

    for (int elevationDegrees = -90; elevationDegrees <= 90; elevationDegrees += 5)
    {
        for (int azimuthDegrees = 0; azimuthDegrees < 360; azimuthDegrees += 5)
        {
            const auto azimuth = azimuthDegrees * pi / 180.0, elevation = elevationDegrees * pi / 180.0;
            const std::array<double, 3> probe { std::cos (elevation) * std::cos (azimuth), std::cos (elevation) * std::sin (azimuth), std::sin (elevation) };
            double closest = -1.0;

            for (const auto& point : measured)
                closest = std::max (closest, probe[0] * point[0] + probe[1] * point[1] + probe[2] * point[2]);

            largest = std::max (largest, std::acos (std::clamp (closest, -1.0, 1.0)) * 180.0 / pi);
        }
    }

    return largest;
}

} // namespace velnor
