#include "RoomPreparation.h"

#include "DirectSoundSplicer.h"
#include "GridResponses.h"
#include "HeadTrackingData.h"
#include "LinkwitzRileyLowPass.h"
#include "PinkNoiseCalibrator.h"
#include "ResponseAlignment.h"
#include "RoomAcoustics.h"
#include "RoomReader.h"
#include "Sha256.h"
#include "dsp/BandLimitedResampler.h"
#include "dsp/DirectSoundWindow.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double rate = PreparedRoom::sampleRate;

    struct Place
    {
        std::string label;
        double azimuth, elevation;
        bool lowFrequency;
    };

    // The low-frequency speakers take a low speaker's room, as the library's do; the built-in
    // set's data lists only the speakers whose direct sound follows the head.
    const Place lowFrequencyPlaces[] = { { "LFE", 0.0, -26.0, true }, { "LFEL40", 45.0, -22.0, true }, { "LFER40", -45.0, -22.0, true } };

    std::vector<Place> placesOf (const unsigned char* builtIn, size_t builtInSize)
    {
        std::vector<Place> places;

        for (const auto& speaker : HeadTrackingData::decodeSpeakerDirections (builtIn, builtInSize))
            places.push_back ({ speaker.label, speaker.azimuth, speaker.elevation, false });

        places.insert (places.end(), std::begin (lowFrequencyPlaces), std::end (lowFrequencyPlaces));
        return places;
    }

    double angleBetween (double azimuthA, double elevationA, double azimuthB, double elevationB)
    {
        const auto toVector = [] (double azimuth, double elevation)
        {
            const auto a = azimuth * pi / 180.0, e = elevation * pi / 180.0;
            return std::array<double, 3> { std::cos (e) * std::cos (a), std::cos (e) * std::sin (a), std::sin (e) };
        };

        const auto u = toVector (azimuthA, elevationA), v = toVector (azimuthB, elevationB);
        return std::acos (std::clamp (u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0, 1.0)) * 180.0 / pi;
    }

    /** At 48 kHz, its gain kept, and without the silence after its end. */
    StereoResponse atRoomRate (const StereoResponse& response)
    {
        StereoResponse result;
        result.sampleRate = rate;

        if (std::abs (response.sampleRate - rate) < 0.5)
        {
            result.left = response.left;
            result.right = response.right;
        }
        else
        {
            const BandLimitedResampler resampler (std::round (response.sampleRate), rate);
            const auto length = resampler.outputLengthFor (response.length());

            for (int ear = 0; ear < 2; ++ear)
            {
                result.ear (ear) = resampler.process (response.ear (ear), length);

                for (auto& sample : result.ear (ear))
                    sample *= response.sampleRate / rate;
            }
        }

        auto end = result.length();

        while (end > 1 && result.left[end - 1] == 0.0 && result.right[end - 1] == 0.0)
            --end;

        result.resize (end);
        return result;
    }

    std::vector<float> toFloats (const std::vector<double>& values)
    {
        return { values.begin(), values.end() };
    }

    /** The response a speaker plays: its measurement with the first taps replaced. */
    StereoResponse responseOf (const PreparedRoom& room, const PreparedRoom::Speaker& speaker)
    {
        const auto& source = room.responses[speaker.response];
        StereoResponse response (source.left.size(), rate);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& taps = ear == 0 ? source.left : source.right;
            std::copy (taps.begin(), taps.end(), response.ear (ear).begin());
            std::copy (speaker.head[(size_t) ear].begin(), speaker.head[(size_t) ear].end(), response.ear (ear).begin());
        }

        return response;
    }
} // namespace

std::vector<std::string> RoomPreparation::speakerLabels (const unsigned char* builtIn, size_t builtInSize)
{
    std::vector<std::string> labels;

    for (const auto& place : placesOf (builtIn, builtInSize))
        labels.push_back (place.label);

    return labels;
}

PreparedRoom RoomPreparation::prepare (const RoomMeasurements& measurements, const std::string& name, const std::string& sourceDigest,
                                       const unsigned char* builtIn, size_t builtInSize)
{
    const auto places = placesOf (builtIn, builtInSize);
    const GridResponses anechoic (HeadTrackingData::decodeGrid (builtIn, builtInSize));
    const DirectSoundSplicer splicer (anechoic);

    PreparedRoom room;
    room.sourceDigest = sourceDigest;
    room.builtInDigest = Sha256::of (builtIn, builtInSize);
    room.sourceName = name;
    room.sourceKind = measurements.kind;
    room.notes = measurements.notes;
    room.numMeasured = (std::uint32_t) measurements.measurements.size();

    // The measurements at the room's rate, each where it was measured (or for the speaker it
    // was named for).
    std::vector<StereoResponse> responses;

    for (const auto& measurement : measurements.measurements)
    {
        const auto& source = measurement.response;
        room.fileSampleRate = std::max (room.fileSampleRate, source.sampleRate);
        room.longestSourceSeconds = std::max (room.longestSourceSeconds, (double) source.length() / source.sampleRate);
        responses.push_back (atRoomRate (source));

        const auto silent = [] (const std::vector<double>& taps) { return std::all_of (taps.begin(), taps.end(), [] (double s) { return s == 0.0; }); };

        if (silent (responses.back().left) && silent (responses.back().right))
            throw std::runtime_error (name + ": " + measurement.name + " holds only silence");

        auto& response = room.responses.emplace_back();
        response.name = measurement.name;
        response.azimuth = measurement.azimuth;
        response.elevation = measurement.elevation;

        if (! measurement.label.empty())
            for (const auto& place : places)
                if (place.label == measurement.label)
                {
                    response.azimuth = place.azimuth;
                    response.elevation = place.elevation;
                }
    }

    if (responses.empty())
        throw std::runtime_error (name + " holds no responses");

    // One trim for all keeps the relative arrival times of the loudspeakers.
    auto earliestOnset = 1.0e30;

    for (const auto& response : responses)
        earliestOnset = std::min (earliestOnset, OnsetDetector::findLeadingOnset (response));

    const auto trimSamples = (size_t) std::max (0.0, std::floor (earliestOnset - preOnsetSeconds * rate));
    room.trimmedSeconds = (double) trimSamples / rate;

    const auto trimmed = [trimSamples] (std::vector<double> taps)
    {
        // The cut lands before any onset; a short fade keeps it from being a step.
        taps.erase (taps.begin(), taps.begin() + (long) std::min (trimSamples, taps.size()));
        const auto fadeLength = (size_t) std::llround (fadeInSeconds * rate);

        for (size_t n = 0; n < fadeLength && n < taps.size(); ++n)
            taps[n] *= 0.5 - 0.5 * std::cos (pi * (double) n / (double) fadeLength);

        return taps;
    };

    // Every speaker onto a response: the one named for it, else the nearest.
    for (const auto& place : places)
    {
        size_t nearest = 0;
        auto distance = 1.0e9;

        for (size_t index = 0; index < measurements.measurements.size(); ++index)
        {
            const auto& measured = measurements.measurements[index];

            if (measured.label == place.label)
            {
                nearest = index;
                distance = 0.0;
                break;
            }

            const auto angle = angleBetween (place.azimuth, place.elevation, room.responses[index].azimuth, room.responses[index].elevation);

            if (angle < distance - 1.0e-9)
            {
                nearest = index;
                distance = angle;
            }
        }

        const auto namedForIt = measurements.measurements[nearest].label == place.label;
        auto& speaker = room.speakers.emplace_back();
        speaker.label = place.label;
        speaker.movedDegrees = distance;

        if (place.lowFrequency && ! namedForIt)
        {
            // A response of its own, low-passed as the library's low-frequency speakers are.
            auto derived = room.responses[nearest];
            derived.name = room.responses[nearest].name + " (low-passed for " + place.label + ")";
            auto treated = responses[nearest];
            const LinkwitzRileyLowPass lowPass (lowFrequencyCutoffHz, rate);
            const auto gain = std::pow (10.0, lowFrequencyGainDb / 20.0);

            for (int ear = 0; ear < 2; ++ear)
            {
                treated.ear (ear) = trimmed (treated.ear (ear));
                lowPass.process (treated.ear (ear));

                for (auto& sample : treated.ear (ear))
                    sample *= gain;
            }

            speaker.response = (std::uint32_t) room.responses.size();
            speaker.completed = true;
            speaker.azimuth = place.azimuth;
            speaker.elevation = place.elevation;
            derived.left = toFloats (treated.left);
            derived.right = toFloats (treated.right);
            room.responses.push_back (std::move (derived));
            continue;
        }

        speaker.response = (std::uint32_t) nearest;
        speaker.completed = ! namedForIt && distance > PreparedRoom::measuredWithinDegrees;
        speaker.azimuth = speaker.completed || namedForIt ? place.azimuth : room.responses[nearest].azimuth;
        speaker.elevation = speaker.completed || namedForIt ? place.elevation : room.responses[nearest].elevation;

        if (speaker.completed)
        {
            // The spliced response differs from its measurement only up to the end of the
            // direct-sound window: that much is kept, trimmed as the measurement is.
            const auto& source = responses[nearest];
            const auto spliced = splicer.splice (source, room.responses[nearest].azimuth, room.responses[nearest].elevation,
                                                 place.azimuth, place.elevation);
            const auto end = std::min (source.length(),
                                       (size_t) std::ceil (OnsetDetector::findLeadingOnset (source) + DirectSoundWindow::endSeconds * rate) + 2);

            for (int ear = 0; ear < 2; ++ear)
            {
                std::vector<double> head (spliced.ear (ear).begin(), spliced.ear (ear).begin() + (long) end);
                speaker.head[(size_t) ear] = toFloats (trimmed (std::move (head)));
            }
        }
    }

    // The measurements, trimmed; every response cut, with a fade, where it runs longer than a
    // second.
    for (size_t index = 0; index < responses.size(); ++index)
    {
        room.responses[index].left = toFloats (trimmed (responses[index].left));
        room.responses[index].right = toFloats (trimmed (responses[index].right));
    }

    const auto longest = (size_t) std::llround (PreparedRoom::longestSeconds * rate);
    const auto cutFade = (size_t) std::llround (cutFadeSeconds * rate);

    for (size_t index = 0; index < room.responses.size(); ++index)
    {
        auto& response = room.responses[index];

        if (response.left.size() <= longest)
            continue;

        if (index < responses.size())
            ++room.numCut;

        for (auto* taps : { &response.left, &response.right })
        {
            taps->resize (longest);

            for (size_t n = longest - cutFade; n < longest; ++n)
                (*taps)[n] *= (float) (0.5 + 0.5 * std::cos (pi * (double) (n - (longest - cutFade)) / (double) (cutFade - 1)));
        }
    }

    // One gain for the whole room, from the stereo pair as it plays.
    const auto* left = room.findSpeaker ("L30");
    const auto* right = room.findSpeaker ("R30");

    if (left == nullptr || right == nullptr)
        throw std::runtime_error ("the built-in set's data has no stereo pair");

    const auto calibration = PinkNoiseCalibrator::calibrate (responseOf (room, *left), responseOf (room, *right));
    room.gainDb = calibration.gainDb();
    room.leftEarErrorDb = calibration.leftEarErrorDb;
    room.rightEarErrorDb = calibration.rightEarErrorDb;

    if (! std::isfinite (calibration.gain) || ! (calibration.gain > 0.0))
        throw std::runtime_error (name + " has a stereo pair that passes no sound: it cannot be calibrated");

    const auto applyGain = [gain = (float) calibration.gain] (std::vector<float>& taps)
    {
        for (auto& tap : taps)
            tap *= gain;
    };

    for (auto& response : room.responses)
    {
        applyGain (response.left);
        applyGain (response.right);
    }

    for (auto& speaker : room.speakers)
        for (auto& head : speaker.head)
            applyGain (head);

    // What the head tracker needs, from each speaker's response as it plays.
    const auto lowFrequencyLabel = [] (const std::string& label)
    {
        return std::any_of (std::begin (lowFrequencyPlaces), std::end (lowFrequencyPlaces), [&] (const Place& p) { return p.label == label; });
    };

    for (auto& speaker : room.speakers)
    {
        const auto response = responseOf (room, speaker);
        speaker.onset = OnsetDetector::findLeadingOnset (response);

        if (! lowFrequencyLabel (speaker.label))
            speaker.correction = toFloats (splicer.matchDirectSound (response, speaker.azimuth, speaker.elevation, HeadTrackingData::correctionTaps));
    }

    // The reverberation of the measured responses, both ears, band by band.
    for (size_t band = 0; band < PreparedRoom::bandCentres.size(); ++band)
    {
        double sum = 0.0;
        int count = 0;

        for (std::uint32_t index = 0; index < room.numMeasured; ++index)
        {
            for (const auto* taps : { &room.responses[index].left, &room.responses[index].right })
            {
                const auto seconds = RoomAcoustics::reverberationTime ({ taps->begin(), taps->end() }, rate, PreparedRoom::bandCentres[band]);

                if (seconds > 0.0)
                {
                    sum += seconds;
                    ++count;
                }
            }
        }

        room.reverberationSeconds[band] = count > 0 ? sum / count : -1.0;
    }

    const auto& shown = room.responses[left->response];
    room.decayOf = shown.name + ", left ear";
    room.decayStepSeconds = 0.001;
    const auto decay = RoomAcoustics::energyDecayDb ({ shown.left.begin(), shown.left.end() }, (size_t) (room.decayStepSeconds * rate));

    for (const auto db : decay)
        room.decayDb.push_back ((float) std::max (db, -120.0));

    if (room.numCut > 0)
        room.notes.push_back (std::to_string (room.numCut) + (room.numCut == 1 ? " response was" : " responses were") + " longer than "
                              + std::to_string ((int) PreparedRoom::longestSeconds) + " s and cut, with a fade");

    return room;
}

PreparedRoom RoomPreparation::prepareSource (const std::vector<unsigned char>& bytes, const std::string& name,
                                             const std::string& requiredDigest, const unsigned char* builtIn, size_t builtInSize)
{
    const auto digest = Sha256::ofUnchanged (bytes.data(), bytes.size(), name, requiredDigest);

    const auto measurements = RoomReader::read (bytes.data(), bytes.size(), name, speakerLabels (builtIn, builtInSize));
    return prepare (measurements, name, digest, builtIn, builtInSize);
}

} // namespace velnor
