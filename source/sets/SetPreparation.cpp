#include "SetPreparation.h"

#include "HeadTrackingData.h"
#include "Sha256.h"
#include "SofaHrirSet.h"
#include "SpectralTools.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr size_t spectrumSize = 2048;

    /** The diffuse-field average power response of a grid, in third-octave bands: every
        direction weighted by the share of the sphere it stands for (the cosine of its
        elevation), both ears. */
    std::vector<double> diffuseFieldPower (const HeadTrackingData& grid)
    {
        std::vector<double> power (spectrumSize / 2 + 1, 0.0);

        for (int point = 0; point < HeadTrackingData::numPoints; ++point)
        {
            const auto weight = std::cos (HeadTrackingData::elevationOfPoint (point) * pi / 180.0);

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto pointPower = SpectralTools::powerSpectrum (grid.tapsOf (point, ear), spectrumSize);

                for (size_t bin = 0; bin < power.size(); ++bin)
                    power[bin] += weight * pointPower[bin];
            }
        }

        return SpectralTools::smoothFractionalOctave (power, 3.0);
    }

    /** Whether a grid is the built-in set's: every tap within a hundred-thousandth of the
        set's peak, every onset within a thousandth of a sample. */
    bool isBuiltInGrid (const HeadTrackingData& grid, const HeadTrackingData& builtIn)
    {
        double peak = 0.0, tapDifference = 0.0, onsetDifference = 0.0;

        for (int point = 0; point < HeadTrackingData::numPoints; ++point)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& taps = grid.tapsOf (point, ear);
                const auto& builtInTaps = builtIn.tapsOf (point, ear);

                for (size_t n = 0; n < taps.size(); ++n)
                {
                    peak = std::max (peak, std::abs (builtInTaps[n]));
                    tapDifference = std::max (tapDifference, std::abs ((double) (float) taps[n] - builtInTaps[n]));
                }

                onsetDifference = std::max (onsetDifference, std::abs ((double) (float) grid.onsetOf (point, ear) - builtIn.onsetOf (point, ear)));
            }
        }

        return tapDifference <= 1.0e-5 * peak && onsetDifference <= 1.0e-3;
    }

    /** The personal grid matched to the built-in set's diffuse field. */
    void matchDiffuseField (HeadTrackingData& grid, const HeadTrackingData& builtIn)
    {
        const auto target = diffuseFieldPower (builtIn);
        const auto personal = diffuseFieldPower (grid);
        const auto limit = std::pow (10.0, SetPreparation::largestCorrectionDb / 20.0);
        std::vector<double> magnitude (target.size());

        for (size_t bin = 0; bin < magnitude.size(); ++bin)
            magnitude[bin] = personal[bin] > 0.0 ? std::clamp (std::sqrt (target[bin] / personal[bin]), 1.0 / limit, limit) : limit;

        grid.filterGrid (SpectralTools::minimumPhase (magnitude, HeadTrackingData::responseTaps));
    }
} // namespace

PreparedSet SetPreparation::prepare (const SofaMeasurements& measurements, const std::string& name, const std::string& sourceDigest,
                                     const unsigned char* builtIn, size_t builtInSize)
{
    const SofaHrirSet sofa (measurements, name, HeadTrackingData::sampleRate);
    HeadTrackingData grid (sofa);
    const auto builtInGrid = HeadTrackingData::decodeGrid (builtIn, builtInSize);
    matchDiffuseField (grid, builtInGrid);

    PreparedSet set;
    set.sourceDigest = sourceDigest;
    set.builtInDigest = Sha256::of (builtIn, builtInSize);
    set.sourceName = name;
    set.numDirections = (std::uint32_t) sofa.size();
    set.fileSampleRate = sofa.getOriginalSampleRate();
    set.fileTaps = (std::uint32_t) sofa.getOriginalTaps();
    set.largestGapDegrees = sofa.getLargestGapDegrees();
    set.sameAsBuiltIn = isBuiltInGrid (grid, builtInGrid);
    set.data = grid.replaceGridOf ({ builtIn, builtIn + builtInSize });
    return set;
}

PreparedSet SetPreparation::prepareFile (const std::vector<unsigned char>& sofaBytes, const std::string& name,
                                         const std::string& requiredDigest, const unsigned char* builtIn, size_t builtInSize)
{
    const auto digest = Sha256::ofUnchanged (sofaBytes.data(), sofaBytes.size(), name, requiredDigest);

    const auto measurements = SofaFileReader::readData (sofaBytes.data(), sofaBytes.size(), name);
    return prepare (measurements, name, digest, builtIn, builtInSize);
}

} // namespace velnor
