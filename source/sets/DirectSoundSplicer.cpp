#include "DirectSoundSplicer.h"

#include "ResponseAlignment.h"
#include "SpectralTools.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    constexpr size_t correctionFftSize = 4096;
    constexpr size_t correctionTaps = 1024;

    // Differences beyond this are not the measuring chain but a deep notch in one of the two
    // spectra; following them would ring.
    constexpr double correctionLimitDb = 20.0;
}

DirectSoundSplicer::DirectSoundSplicer (const AnechoicResponses& headResponses)
    : hrirs (headResponses)
{
}

std::vector<double> DirectSoundSplicer::makeWindow (double onset, size_t length) const
{
    const auto samplesPerMs = hrirs.getSampleRate() / 1000.0;
    const auto start = onset + windowStartMs * samplesPerMs;
    const auto end = onset + windowEndMs * samplesPerMs;
    const auto fade = crossFadeMs * samplesPerMs;

    auto rise = [fade] (double distanceInside)
    {
        if (distanceInside <= 0.0)
            return 0.0;

        if (distanceInside >= fade)
            return 1.0;

        return 0.5 - 0.5 * std::cos (pi * distanceInside / fade);
    };

    std::vector<double> window (length);

    for (size_t n = 0; n < length; ++n)
        window[n] = std::min (rise ((double) n - start), rise (end - (double) n));

    return window;
}

std::vector<double> DirectSoundSplicer::designCorrection (const StereoResponse& measuredDirect,
                                                          const StereoResponse& headDirect, Report* report, size_t taps) const
{
    // One filter for both ears, from their summed power: it matches the measuring chains
    // (loudspeaker, microphones, dummy-head unit), which both ears share, and leaves the
    // interaural differences of the head-related response at the new direction untouched.
    // Numerator and denominator are smoothed separately: a notch in either spectrum then only
    // dents the ratio instead of dominating it.
    auto summedPower = [] (const StereoResponse& response)
    {
        auto power = SpectralTools::powerSpectrum (response.left, correctionFftSize);
        const auto right = SpectralTools::powerSpectrum (response.right, correctionFftSize);

        for (size_t k = 0; k < power.size(); ++k)
            power[k] += right[k];

        return SpectralTools::smoothFractionalOctave (power, 3.0);
    };

    const auto measuredPower = summedPower (measuredDirect);
    const auto headPower = summedPower (headDirect);

    const auto limit = std::pow (10.0, correctionLimitDb / 20.0);
    std::vector<double> magnitude (measuredPower.size());

    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::clamp (std::sqrt (measuredPower[k] / std::max (headPower[k], 1.0e-30)), 1.0 / limit, limit);

    if (report != nullptr)
    {
        const auto binHz = hrirs.getSampleRate() / (double) correctionFftSize;
        report->correctionMinDb = 1.0e9;
        report->correctionMaxDb = -1.0e9;

        for (auto k = (size_t) (100.0 / binHz); k <= (size_t) (16000.0 / binHz); ++k)
        {
            const auto db = 20.0 * std::log10 (magnitude[k]);
            report->correctionMinDb = std::min (report->correctionMinDb, db);
            report->correctionMaxDb = std::max (report->correctionMaxDb, db);
        }
    }

    return SpectralTools::minimumPhase (magnitude, taps);
}

void DirectSoundSplicer::windowDirectSounds (const StereoResponse& room, const StereoResponse& head,
                                             StereoResponse& roomDirect, StereoResponse& headDirect) const
{
    const auto length = room.length();
    const auto onset = OnsetDetector::findLeadingOnset (room);
    const auto window = makeWindow (onset, length);
    const auto samplesPerMs = hrirs.getSampleRate() / 1000.0;
    const auto segmentStart = (size_t) std::max (0.0, std::floor (onset + windowStartMs * samplesPerMs));
    const auto segmentEnd = std::min (length, (size_t) std::ceil (onset + windowEndMs * samplesPerMs) + 1);
    const auto aligned = OnsetDetector::alignedTo (head, onset, length);

    roomDirect = StereoResponse (segmentEnd - segmentStart, room.sampleRate);
    headDirect = StereoResponse (segmentEnd - segmentStart, room.sampleRate);

    for (int ear = 0; ear < 2; ++ear)
    {
        for (size_t n = segmentStart; n < segmentEnd; ++n)
        {
            roomDirect.ear (ear)[n - segmentStart] = room.ear (ear)[n] * window[n];
            headDirect.ear (ear)[n - segmentStart] = aligned.ear (ear)[n] * window[n];
        }
    }
}

std::vector<double> DirectSoundSplicer::matchDirectSound (const StereoResponse& room, double azimuth, double elevation,
                                                          size_t taps) const
{
    if (std::abs (room.sampleRate - hrirs.getSampleRate()) > 1.0e-6)
        throw std::invalid_argument ("room and head-related responses differ in sample rate");

    StereoResponse roomDirect, headDirect;
    windowDirectSounds (room, hrirs.responseAt (azimuth, elevation), roomDirect, headDirect);
    return designCorrection (roomDirect, headDirect, nullptr, taps);
}

StereoResponse DirectSoundSplicer::splice (const StereoResponse& measurement, double measuredAzimuth, double measuredElevation,
                                           double targetAzimuth, double targetElevation, Report* report) const
{
    if (std::abs (measurement.sampleRate - hrirs.getSampleRate()) > 1.0e-6)
        throw std::invalid_argument ("measurement and head-related responses differ in sample rate");

    const auto length = measurement.length();
    const auto onset = OnsetDetector::findLeadingOnset (measurement);
    const auto window = makeWindow (onset, length);
    const auto headAtTarget = hrirs.responseAt (targetAzimuth, targetElevation);

    // Only the windowed direct sound is analysed; the FFT needs just that stretch.
    StereoResponse measuredDirect, headDirect;
    windowDirectSounds (measurement, hrirs.responseAt (measuredAzimuth, measuredElevation), measuredDirect, headDirect);

    Report correctionReport;
    const auto correction = designCorrection (measuredDirect, headDirect, &correctionReport, correctionTaps);
    correctionReport.onsetSamples = onset;

    StereoResponse corrected;
    corrected.sampleRate = measurement.sampleRate;

    for (int ear = 0; ear < 2; ++ear)
        corrected.ear (ear) = SpectralTools::convolve (headAtTarget.ear (ear), correction);

    const auto replacement = OnsetDetector::alignedTo (corrected, onset, length);
    StereoResponse result (length, measurement.sampleRate);

    for (int ear = 0; ear < 2; ++ear)
        for (size_t n = 0; n < length; ++n)
            result.ear (ear)[n] = (1.0 - window[n]) * measurement.ear (ear)[n] + window[n] * replacement.ear (ear)[n];

    if (report != nullptr)
        *report = correctionReport;

    return result;
}

} // namespace velnor
