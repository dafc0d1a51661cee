#include "HeadTrackingData.h"

#include "Filters.h"
#include "LibraryTables.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    class ByteWriter
    {
    public:
        void u32 (uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back ((unsigned char) (value >> (8 * i)));
        }

        void f32 (double value)
        {
            const auto single = (float) value;
            uint32_t bits;
            std::memcpy (&bits, &single, sizeof (bits));
            u32 (bits);
        }

        void text (const std::string& value, size_t width)
        {
            for (size_t i = 0; i < width; ++i)
                bytes.push_back (i < value.size() ? (unsigned char) value[i] : 0);
        }

        std::vector<unsigned char> bytes;
    };

    constexpr int lowestElevation = -90;
} // namespace

HeadTrackingData::HeadTrackingData (const SofaHrirSet& set)
{
    if (set.getSampleRate() != sampleRate)
        throw std::invalid_argument ("the head-tracking grid is sampled at 48 kHz");

    grid.resize ((size_t) numAzimuths * (size_t) numElevations);

    for (int row = 0; row < numElevations; ++row)
    {
        for (int column = 0; column < numAzimuths; ++column)
        {
            const auto response = set.responseAt (column * stepDegrees, lowestElevation + row * stepDegrees);
            auto& point = grid[(size_t) row * numAzimuths + (size_t) column];

            for (int ear = 0; ear < 2; ++ear)
            {
                const auto onset = OnsetDetector::findOnset (response.ear (ear));
                point.onset[ear] = onset;
                point.taps[ear].assign (responseTaps, 0.0);
                FractionalDelay::addDelayed (point.taps[ear], response.ear (ear), leadSamples - onset, 1.0);
            }
        }
    }
}

void HeadTrackingData::addSpeaker (const std::string& label, double azimuth, double elevation, double libraryOnset,
                                   const std::vector<double>& correction)
{
    if (label.size() >= 16 || correction.size() != correctionTaps)
        throw std::invalid_argument ("a head-tracking speaker needs a short label and a correction of the set's length");

    speakers.push_back ({ label, azimuth, elevation, libraryOnset, correction });
}

std::vector<unsigned char> HeadTrackingData::encode() const
{
    ByteWriter out;
    out.text ("TWHT", 4);
    out.u32 (version);
    out.u32 ((uint32_t) sampleRate);
    out.u32 ((uint32_t) responseTaps);
    out.u32 ((uint32_t) correctionTaps);
    out.u32 ((uint32_t) numAzimuths);
    out.u32 ((uint32_t) numElevations);
    out.f32 (stepDegrees);
    out.f32 (stepDegrees);
    out.f32 (lowestElevation);
    out.f32 (leadSamples);
    out.u32 ((uint32_t) speakers.size());

    for (const auto& point : grid)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            out.f32 (point.onset[ear]);

            for (auto tap : point.taps[ear])
                out.f32 (tap);
        }
    }

    for (const auto& speaker : speakers)
    {
        out.text (speaker.label, 16);
        out.f32 (speaker.azimuth);
        out.f32 (speaker.elevation);
        out.f32 (speaker.libraryOnset);

        for (auto tap : speaker.correction)
            out.f32 (tap);
    }

    return out.bytes;
}

std::vector<unsigned char> buildHeadTrackingData (RoomResponses& source, const LibraryBuilder& library)
{
    HeadTrackingData data (source.getHeadResponses());
    std::vector<std::string> labels;

    for (const auto& layout : getLayouts())
        for (const auto& channel : layout.channels)
            if (std::find (labels.begin(), labels.end(), channel.label) == labels.end())
                labels.emplace_back (channel.label);

    // The library's responses carry their calibration, and the filter gain of being sampled at
    // 192 kHz: brought back to the measurements' 48 kHz, a response is that factor louder than
    // the measurement it came from, and so must the matched direct sound be.
    const auto gain = library.getCalibration().gain * LibraryBuilder::outputSampleRate / HeadTrackingData::sampleRate;

    for (const auto& label : labels)
    {
        const auto& recipe = findRecipe (label);

        if (recipe.lowFrequency)
            continue;

        auto correction = source.matchDirectSound (source.responseFor (recipe), recipe, HeadTrackingData::correctionTaps);

        for (auto& tap : correction)
            tap *= gain;

        data.addSpeaker (label, recipe.azimuth, recipe.elevation(),
                         OnsetDetector::findLeadingOnset (library.getResponse (label)), correction);
    }

    return data.encode();
}

} // namespace velnor
