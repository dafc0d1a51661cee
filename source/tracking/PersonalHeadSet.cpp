#include "PersonalHeadSet.h"

#include "HeadTrackingData.h"
#include "dsp/RealFft.h"

#include <EmbeddedDataIndex.inc>
#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>

#if TARNWELL_HAS_SOFA
 #include "SofaHrirSet.h"
#endif

namespace velnor
{

namespace
{
   #if TARNWELL_HAS_SOFA
    constexpr int spectrumSize = 2048;
    constexpr int numBins = spectrumSize / 2 + 1;
    constexpr size_t filterTaps = HeadTrackingData::responseTaps;

    /** The diffuse-field average power response of a grid: every direction weighted by the
        share of the sphere it stands for (the cosine of its elevation), both ears. */
    template <typename TapsOf>
    std::vector<double> diffuseFieldPower (TapsOf&& tapsOf, RealFft& fft)
    {
        AlignedFloats time ((size_t) spectrumSize), spectrum ((size_t) spectrumSize + 2);
        std::vector<double> power ((size_t) numBins, 0.0);

        for (int point = 0; point < HeadTrackingData::numPoints; ++point)
        {
            const auto weight = std::cos (juce::degreesToRadians (HeadTrackingData::elevationOfPoint (point)));

            for (int ear = 0; ear < 2; ++ear)
            {
                time.clear();
                tapsOf (point, ear, time.data());
                fft.forward (time.data(), spectrum.data());

                for (int bin = 0; bin < numBins; ++bin)
                    power[(size_t) bin] += weight * (juce::square ((double) spectrum.data()[2 * bin])
                                                     + juce::square ((double) spectrum.data()[2 * bin + 1]));
            }
        }

        return power;
    }

    /** Power averaged over a third of an octave around each bin. */
    std::vector<double> smoothedInThirdOctaves (const std::vector<double>& power)
    {
        const auto halfBand = std::pow (2.0, 1.0 / 6.0);
        std::vector<double> cumulative (power.size() + 1, 0.0);

        for (size_t bin = 0; bin < power.size(); ++bin)
            cumulative[bin + 1] = cumulative[bin] + power[bin];

        std::vector<double> smoothed (power.size());

        for (size_t bin = 0; bin < power.size(); ++bin)
        {
            const auto low = juce::jlimit ((size_t) 0, bin, (size_t) std::floor ((double) bin / halfBand));
            const auto high = juce::jlimit (bin, power.size() - 1, (size_t) std::ceil ((double) bin * halfBand));
            smoothed[bin] = (cumulative[high + 1] - cumulative[low]) / (double) (high + 1 - low);
        }

        return smoothed;
    }

    /** The minimum-phase filter of a magnitude response, through the folded real cepstrum. */
    std::vector<double> minimumPhaseFilter (const std::vector<double>& magnitude, RealFft& fft)
    {
        AlignedFloats time ((size_t) spectrumSize), spectrum ((size_t) spectrumSize + 2);

        for (int bin = 0; bin < numBins; ++bin)
        {
            spectrum.data()[2 * bin] = (float) std::log (magnitude[(size_t) bin]);
            spectrum.data()[2 * bin + 1] = 0.0f;
        }

        fft.inverse (spectrum.data(), time.data());

        auto* cepstrum = time.data();
        const auto scale = 1.0f / (float) spectrumSize;
        cepstrum[0] *= scale;
        cepstrum[spectrumSize / 2] *= scale;

        for (int n = 1; n < spectrumSize / 2; ++n)
            cepstrum[n] *= 2.0f * scale;

        std::fill (cepstrum + spectrumSize / 2 + 1, cepstrum + spectrumSize, 0.0f);

        fft.forward (cepstrum, spectrum.data());

        for (int bin = 0; bin < numBins; ++bin)
        {
            const auto value = std::exp (std::complex<double> (spectrum.data()[2 * bin], spectrum.data()[2 * bin + 1]));
            spectrum.data()[2 * bin] = (float) value.real();
            spectrum.data()[2 * bin + 1] = (float) value.imag();
        }

        fft.inverse (spectrum.data(), time.data());

        // The filter's tail, already far down for a smoothed response, is faded out so that
        // cutting it leaves no edge.
        std::vector<double> filter (filterTaps);
        const auto fadeStart = filterTaps * 3 / 4;

        for (size_t n = 0; n < filterTaps; ++n)
        {
            const auto fade = n < fadeStart ? 1.0
                                            : 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (double) (n - fadeStart)
                                                                    / (double) (filterTaps - fadeStart));
            filter[n] = fade * time.data()[n] / spectrumSize;
        }

        return filter;
    }

    std::vector<unsigned char> builtInData()
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (tarnwell_head_tracking);
        return { bytes, bytes + tarnwell_head_tracking_size };
    }

    /** Whether two encoded sets hold the same grid, to within `tolerance` of its largest value. */
    bool sameGrid (const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, double tolerance)
    {
        constexpr size_t headerSize = 48;
        const auto gridFloats = (size_t) HeadTrackingData::numPoints * 2 * (1 + HeadTrackingData::responseTaps);

        if (a.size() < headerSize + 4 * gridFloats || b.size() < headerSize + 4 * gridFloats)
            return false;

        const auto floatAt = [] (const std::vector<unsigned char>& bytes, size_t index)
        {
            float value;
            std::memcpy (&value, bytes.data() + headerSize + 4 * index, sizeof (value));
            return (double) value;
        };

        double peak = 0.0, difference = 0.0;

        for (size_t i = 0; i < gridFloats; ++i)
        {
            peak = std::max (peak, std::abs (floatAt (b, i)));
            difference = std::max (difference, std::abs (floatAt (a, i) - floatAt (b, i)));
        }

        return difference <= tolerance * peak;
    }

    /** The personal grid matched to the built-in set's diffuse field. */
    void matchDiffuseField (HeadTrackingData& grid)
    {
        RealFft fft (spectrumSize);
        const auto builtIn = HeadTrackingSet::fromData (tarnwell_head_tracking, (size_t) tarnwell_head_tracking_size,
                                                        HeadTrackingData::sampleRate);

        const auto target = smoothedInThirdOctaves (diffuseFieldPower ([&builtIn] (int point, int ear, float* destination)
        {
            const auto* taps = builtIn.responseOf (point, ear);
            std::copy (taps, taps + builtIn.getResponseLength(), destination);
        }, fft));

        const auto personal = smoothedInThirdOctaves (diffuseFieldPower ([&grid] (int point, int ear, float* destination)
        {
            const auto& taps = grid.tapsOf (point, ear);
            std::transform (taps.begin(), taps.end(), destination, [] (double tap) { return (float) tap; });
        }, fft));

        const auto limit = juce::Decibels::decibelsToGain (PersonalHeadSet::largestCorrectionDb, -1000.0);
        std::vector<double> magnitude ((size_t) numBins);

        for (size_t bin = 0; bin < magnitude.size(); ++bin)
            magnitude[bin] = personal[bin] > 0.0 ? juce::jlimit (1.0 / limit, limit, std::sqrt (target[bin] / personal[bin]))
                                                 : limit;

        grid.filterGrid (minimumPhaseFilter (magnitude, fft));
    }
   #endif
} // namespace

std::shared_ptr<const PersonalHeadSet> PersonalHeadSet::load (const juce::File& file, const juce::String& givenName)
{
    if (! file.existsAsFile())
        throw std::runtime_error ((file.getFullPathName() + " does not exist or is not a file").toStdString());

    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        throw std::runtime_error ((file.getFullPathName() + " cannot be read").toStdString());

    const auto fileName = givenName.isNotEmpty() ? givenName : file.getFileName();

   #if TARNWELL_HAS_SOFA
    const auto measurements = SofaFileReader::readIsolated (file.getFullPathName().toStdString(), fileName.toStdString());
    const SofaHrirSet sofa (measurements, fileName.toStdString(), HeadTrackingData::sampleRate);
    HeadTrackingData grid (sofa);
    matchDiffuseField (grid);

    std::shared_ptr<PersonalHeadSet> set (new PersonalHeadSet());
    set->name = fileName;
    set->digest = digestOf (contents);
    set->numDirections = (int) sofa.size();
    set->fileSampleRate = sofa.getOriginalSampleRate();
    set->fileTaps = (int) sofa.getOriginalTaps();
    set->largestGapDegrees = sofa.getLargestGapDegrees();
    set->data = grid.replaceGridOf (builtInData());
    set->sameAsBuiltIn = sameGrid (set->data, builtInData(), 1.0e-5);
    return set;
   #else
    juce::ignoreUnused (contents);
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
