#include "PersonalHeadSet.h"

#include "HeadTrackingData.h"

#include <EmbeddedDataIndex.inc>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <stdexcept>

#if TARNWELL_HAS_SOFA
 #include "SofaHrirSet.h"
 #include "dsp/SpectralTools.h"
#endif

namespace velnor
{

namespace
{
   #if TARNWELL_HAS_SOFA
    constexpr size_t spectrumSize = 2048;

    /** The diffuse-field average power response of a grid, in third-octave bands: every
        direction weighted by the share of the sphere it stands for (the cosine of its
        elevation), both ears. */
    template <typename TapsOf>
    std::vector<double> diffuseFieldPower (TapsOf&& tapsOf)
    {
        std::vector<double> power (spectrumSize / 2 + 1, 0.0);

        for (int point = 0; point < HeadTrackingData::numPoints; ++point)
        {
            const auto weight = std::cos (juce::degreesToRadians (HeadTrackingData::elevationOfPoint (point)));

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto pointPower = SpectralTools::powerSpectrum (tapsOf (point, ear), spectrumSize);

                for (size_t bin = 0; bin < power.size(); ++bin)
                    power[bin] += weight * pointPower[bin];
            }
        }

        return SpectralTools::smoothFractionalOctave (power, 3.0);
    }

    std::vector<unsigned char> builtInData()
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (tarnwell_head_tracking);
        return { bytes, bytes + tarnwell_head_tracking_size };
    }

    /** Whether a grid is the built-in set's: every tap within a hundred-thousandth of the
        set's peak, every onset within a thousandth of a sample. */
    bool isBuiltInGrid (const HeadTrackingData& grid, const HeadTrackingSet& builtIn)
    {
        double peak = 0.0, tapDifference = 0.0, onsetDifference = 0.0;

        for (int point = 0; point < HeadTrackingData::numPoints; ++point)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& taps = grid.tapsOf (point, ear);
                const auto* builtInTaps = builtIn.responseOf (point, ear);

                for (size_t n = 0; n < taps.size(); ++n)
                {
                    peak = std::max (peak, (double) std::abs (builtInTaps[n]));
                    tapDifference = std::max (tapDifference, std::abs (taps[n] - builtInTaps[n]));
                }

                onsetDifference = std::max (onsetDifference, std::abs (grid.onsetOf (point, ear) - builtIn.onsetOf (point, ear)));
            }
        }

        return tapDifference <= 1.0e-5 * peak && onsetDifference <= 1.0e-3;
    }

    /** The personal grid matched to the built-in set's diffuse field. */
    void matchDiffuseField (HeadTrackingData& grid, const HeadTrackingSet& builtIn)
    {
        const auto target = diffuseFieldPower ([&builtIn] (int point, int ear)
        {
            const auto* taps = builtIn.responseOf (point, ear);
            return std::vector<double> (taps, taps + builtIn.getResponseLength());
        });

        const auto personal = diffuseFieldPower ([&grid] (int point, int ear) { return grid.tapsOf (point, ear); });

        const auto limit = juce::Decibels::decibelsToGain (PersonalHeadSet::largestCorrectionDb, -1000.0);
        std::vector<double> magnitude (target.size());

        for (size_t bin = 0; bin < magnitude.size(); ++bin)
            magnitude[bin] = personal[bin] > 0.0 ? juce::jlimit (1.0 / limit, limit, std::sqrt (target[bin] / personal[bin]))
                                                 : limit;

        grid.filterGrid (SpectralTools::minimumPhase (magnitude, HeadTrackingData::responseTaps));
    }
   #endif
} // namespace

std::shared_ptr<const PersonalHeadSet> PersonalHeadSet::load (const juce::File& file, const juce::String& givenName,
                                                              const juce::String& requiredDigest)
{
    if (! file.existsAsFile())
        throw std::runtime_error ((file.getFullPathName() + " does not exist or is not a file").toStdString());

    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        throw std::runtime_error ((file.getFullPathName() + " cannot be read").toStdString());

    const auto fileName = givenName.isNotEmpty() ? givenName : file.getFileName();
    const auto digest = digestOf (contents);

    if (requiredDigest.isNotEmpty() && digest != requiredDigest)
        throw std::runtime_error ((file.getFullPathName() + " has changed since it was chosen").toStdString());

   #if TARNWELL_HAS_SOFA
    const auto measurements = SofaFileReader::readIsolated (file.getFullPathName().toStdString(), fileName.toStdString());
    const SofaHrirSet sofa (measurements, fileName.toStdString(), HeadTrackingData::sampleRate);
    HeadTrackingData grid (sofa);
    const auto builtIn = HeadTrackingSet::fromData (tarnwell_head_tracking, (size_t) tarnwell_head_tracking_size,
                                                    HeadTrackingData::sampleRate);
    matchDiffuseField (grid, builtIn);

    std::shared_ptr<PersonalHeadSet> set (new PersonalHeadSet());
    set->name = fileName;
    set->digest = digest;
    set->numDirections = (int) sofa.size();
    set->fileSampleRate = sofa.getOriginalSampleRate();
    set->fileTaps = (int) sofa.getOriginalTaps();
    set->largestGapDegrees = sofa.getLargestGapDegrees();
    set->data = grid.replaceGridOf (builtInData());
    set->sameAsBuiltIn = isBuiltInGrid (grid, builtIn);
    return set;
   #else
    throw std::runtime_error ((fileName + ": this build of Tarnwell cannot read SOFA files").toStdString());
   #endif
}

std::shared_ptr<const HeadTrackingSet> PersonalHeadSet::atRate (double sampleRate) const
{
    return std::make_shared<const HeadTrackingSet> (HeadTrackingSet::fromData (data.data(), data.size(), sampleRate));
}

juce::String PersonalHeadSet::describe() const
{
    auto text = name + ": " + juce::String (numDirections) + (numDirections == 1 ? " direction, " : " directions, ")
                + juce::String (fileTaps) + " taps at " + juce::String (juce::roundToInt (fileSampleRate)) + " Hz";

    if (sameAsBuiltIn)
        text << " (the built-in set)";

    if (isSparse())
        text << "; sparse, gaps up to " << juce::roundToInt (largestGapDegrees) << juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));

    return text;
}

juce::String PersonalHeadSet::digestOf (const juce::MemoryBlock& contents)
{
    return juce::SHA256 (contents).toHexString();
}

} // namespace velnor
