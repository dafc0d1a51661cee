#include "SofaHrirSet.h"

#include "ResponseAlignment.h"
#include "dsp/BandLimitedResampler.h"

#include <mysofa.h>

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

    struct SofaDeleter
    {
        void operator() (MYSOFA_HRTF* hrtf) const noexcept { mysofa_free (hrtf); }
    };

    double energy (const std::vector<double>& signal) noexcept
    {
        double sum = 0.0;

        for (auto sample : signal)
            sum += sample * sample;

        return sum;
    }
}

namespace
{
    using SofaPointer = std::unique_ptr<MYSOFA_HRTF, SofaDeleter>;

    std::string describeLoadError (int error)
    {
        switch (error)
        {
            case MYSOFA_INVALID_FORMAT:
            case MYSOFA_READ_ERROR:         return "is not a SOFA file, or is damaged or cut short";
            case MYSOFA_UNSUPPORTED_FORMAT: return "is stored in a form of HDF5 that cannot be read";
            case MYSOFA_NO_MEMORY:          return "is too large to load";
            default:                        return "is a SOFA file that does not describe a head-related set ("
                                                   "libmysofa error " + std::to_string (error) + ")";
        }
    }

    const char* attribute (MYSOFA_HRTF& hrtf, const char* name)
    {
        const auto* value = mysofa_getAttribute (hrtf.attributes, const_cast<char*> (name));
        return value != nullptr ? value : "";
    }

    bool allFinite (const MYSOFA_ARRAY& array)
    {
        for (unsigned i = 0; i < array.elements; ++i)
            if (! std::isfinite (array.values[i]))
                return false;

        return true;
    }

    /** Refuses, with the reason, anything but a two-ear SimpleFreeFieldHRIR set whose
        dimensions agree and whose values a renderer can use. */
    void checkSet (MYSOFA_HRTF& hrtf, const std::string& name)
    {
        const auto refuse = [&name] (const std::string& reason) { throw std::runtime_error (name + " " + reason); };
        const std::string convention = attribute (hrtf, "SOFAConventions");

        if (convention != "SimpleFreeFieldHRIR")
            refuse ("is a SOFA file of the convention \"" + convention + "\"; a head-related set must be SimpleFreeFieldHRIR");

        if (hrtf.R != 2)
            refuse ("has " + std::to_string (hrtf.R) + " receivers; a head-related set has two ears");

        if (hrtf.E != 1)
            refuse ("has " + std::to_string (hrtf.E) + " emitters; a SimpleFreeFieldHRIR set has one");

        if (hrtf.M < 1 || hrtf.M > SofaHrirSet::maximumDirections)
            refuse ("has " + std::to_string (hrtf.M) + " directions; a set may have 1 to "
                    + std::to_string (SofaHrirSet::maximumDirections));

        if (hrtf.N < 1)
            refuse ("has responses of no taps");

        const auto measurements = (size_t) hrtf.M;

        if (hrtf.C != 3 || hrtf.DataIR.elements != measurements * 2 * hrtf.N
            || hrtf.SourcePosition.elements != measurements * 3 || hrtf.DataSamplingRate.elements < 1
            || (hrtf.DataDelay.elements != 0 && hrtf.DataDelay.elements != 2 && hrtf.DataDelay.elements != 2 * measurements))
            refuse ("has dimensions that do not agree with each other");

        const auto rate = (double) hrtf.DataSamplingRate.values[0];

        if (! (rate >= SofaHrirSet::lowestSampleRate && rate <= SofaHrirSet::highestSampleRate))
            refuse ("has a sample rate of " + std::to_string (rate) + " Hz; a set's rate must lie between "
                    + std::to_string ((int) SofaHrirSet::lowestSampleRate) + " and "
                    + std::to_string ((int) SofaHrirSet::highestSampleRate) + " Hz");

        if ((double) hrtf.N > rate * SofaHrirSet::longestResponseSeconds)
            refuse ("has responses of " + std::to_string (hrtf.N) + " taps, longer than a head-related response can be ("
                    + std::to_string (SofaHrirSet::longestResponseSeconds) + " s)");

        if (! allFinite (hrtf.DataIR) || ! allFinite (hrtf.SourcePosition) || ! allFinite (hrtf.DataDelay))
            refuse ("holds values that are not numbers");

        for (unsigned i = 0; i < hrtf.DataDelay.elements; ++i)
            if (hrtf.DataDelay.values[i] < 0.0f || hrtf.DataDelay.values[i] > rate * SofaHrirSet::longestResponseSeconds)
                refuse ("has delays that are negative or longer than a response");

        double peak = 0.0;

        for (unsigned i = 0; i < hrtf.DataIR.elements; ++i)
            peak = std::max (peak, (double) std::abs (hrtf.DataIR.values[i]));

        if (peak == 0.0 || peak > 1.0e6)
            refuse (peak == 0.0 ? "holds only silence" : "holds responses of absurd level");
    }
} // namespace

SofaHrirSet::SofaHrirSet (const std::filesystem::path& file, double targetSampleRate)
    : sampleRate (targetSampleRate)
{
    int error = 0;
    SofaPointer hrtf (mysofa_load (file.string().c_str(), &error));

    if (hrtf == nullptr || error != MYSOFA_OK)
        throw std::runtime_error (file.string() + " " + describeLoadError (error));

    read (*hrtf, file.filename().string());
}

SofaHrirSet::SofaHrirSet (const void* data, size_t size, const std::string& name, double targetSampleRate)
    : sampleRate (targetSampleRate)
{
    int error = 0;
    SofaPointer hrtf (size > 0 ? mysofa_load_data (static_cast<const char*> (data), size, &error) : nullptr);

    if (hrtf == nullptr || error != MYSOFA_OK)
        throw std::runtime_error (name + " " + describeLoadError (size > 0 ? error : MYSOFA_INVALID_FORMAT));

    read (*hrtf, name);
}

void SofaHrirSet::read (MYSOFA_HRTF& sofa, const std::string& name)
{
    auto* const hrtf = &sofa;
    checkSet (sofa, name);

    if (const auto error = mysofa_check (hrtf); error != MYSOFA_OK)
        throw std::runtime_error (name + " does not follow the SimpleFreeFieldHRIR convention (libmysofa error "
                                  + std::to_string (error) + ")");

    mysofa_tospherical (hrtf);

    const auto numMeasurements = (size_t) hrtf->M;
    const auto numTaps = (size_t) hrtf->N;
    const auto sourceRate = (double) hrtf->DataSamplingRate.values[0];
    originalSampleRate = sourceRate;
    originalTaps = numTaps;
    description = name + ", " + std::to_string (numMeasurements) + " directions, "
                + std::to_string (numTaps) + " taps at " + std::to_string ((int) sourceRate) + " Hz";

    std::unique_ptr<BandLimitedResampler> resampler;

    if (std::abs (sourceRate - sampleRate) > 1.0e-6)
        resampler = std::make_unique<BandLimitedResampler> (sourceRate, sampleRate);

    for (size_t m = 0; m < numMeasurements; ++m)
    {
        const auto* position = hrtf->SourcePosition.values + 3 * m;

        if (! std::isfinite (position[0]) || ! std::isfinite (position[1]))
            throw std::runtime_error (name + " has a source position that is not a direction");

        directions.push_back ({ wrapAzimuth (position[0]), position[1] });

        StereoResponse response;
        response.sampleRate = sampleRate;

        for (size_t receiver = 0; receiver < 2; ++receiver)
        {
            const auto* taps = hrtf->DataIR.values + (m * 2 + receiver) * numTaps;
            std::vector<double> impulse (taps, taps + numTaps);

            // Some sets store a broadband delay beside each response; fold it in.
            if (hrtf->DataDelay.elements > 0)
            {
                const auto delayIndex = hrtf->DataDelay.elements >= 2 * numMeasurements ? m * 2 + receiver
                                                                                          : receiver % hrtf->DataDelay.elements;
                const auto delay = (size_t) std::max (0.0, std::round ((double) hrtf->DataDelay.values[delayIndex]));
                impulse.insert (impulse.begin(), delay, 0.0);
            }

            response.ear ((int) receiver) = resampler != nullptr ? resampler->process (impulse, resampler->outputLengthFor (impulse.size()))
                                                                 : impulse;
        }

        measurements.push_back (std::move (response));
    }

    // SOFA puts the left ear first by convention, but not every converter keeps to it: the ear
    // that hears a source on the left (+90 degrees) louder is the left one.
    size_t leftmost = 0;
    double bestDistance = 1.0e9;

    for (size_t m = 0; m < numMeasurements; ++m)
    {
        const auto distance = std::abs (directions[m].azimuth - 90.0) + std::abs (directions[m].elevation);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            leftmost = m;
        }
    }

    if (energy (measurements[leftmost].right) > energy (measurements[leftmost].left))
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
