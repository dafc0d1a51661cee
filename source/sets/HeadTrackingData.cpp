#include "HeadTrackingData.h"

#include "ResponseAlignment.h"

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

HeadTrackingData HeadTrackingData::decodeGrid (const unsigned char* encoded, size_t size)
{
    constexpr size_t headerSize = 48, speakerCountOffset = 44;
    const auto floatsPerPoint = 2 * (1 + responseTaps);

    // A grid of this layout encodes the same header, but for the speaker count.
    HeadTrackingData layout;
    layout.grid.resize ((size_t) numPoints);

    for (auto& point : layout.grid)
        for (auto& taps : point.taps)
            taps.assign (responseTaps, 0.0);

    const auto expected = layout.encode();

    if (encoded == nullptr || size < headerSize + (size_t) numPoints * floatsPerPoint * 4
        || ! std::equal (expected.begin(), expected.begin() + (long) speakerCountOffset, encoded))
        throw std::invalid_argument ("the head-tracking data is not of this grid's layout");

    const auto* position = encoded + headerSize;
    const auto readFloat = [&position]
    {
        const auto bits = (uint32_t) position[0] | (uint32_t) position[1] << 8 | (uint32_t) position[2] << 16 | (uint32_t) position[3] << 24;
        position += 4;
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return (double) value;
    };

    for (auto& point : layout.grid)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            point.onset[ear] = readFloat();

            for (auto& tap : point.taps[ear])
                tap = readFloat();
        }
    }

    return layout;
}

std::vector<HeadTrackingData::SpeakerDirection> HeadTrackingData::decodeSpeakerDirections (const unsigned char* encoded, size_t size)
{
    constexpr size_t headerSize = 48, speakerCountOffset = 44;
    const auto gridSize = (size_t) numPoints * 2 * (1 + responseTaps) * 4;
    const auto speakerSize = 16 + 12 + 4 * correctionTaps;
    decodeGrid (encoded, size);

    const auto count = (size_t) encoded[speakerCountOffset] | (size_t) encoded[speakerCountOffset + 1] << 8
                     | (size_t) encoded[speakerCountOffset + 2] << 16 | (size_t) encoded[speakerCountOffset + 3] << 24;

    if (size != headerSize + gridSize + count * speakerSize)
        throw std::invalid_argument ("the head-tracking data is not of this grid's layout");

    const auto floatAt = [] (const unsigned char* p)
    {
        const auto bits = (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return (double) value;
    };

    std::vector<SpeakerDirection> directions;

    for (size_t index = 0; index < count; ++index)
    {
        const auto* speaker = encoded + headerSize + gridSize + index * speakerSize;
        auto& direction = directions.emplace_back();
        direction.label.assign (reinterpret_cast<const char*> (speaker), strnlen (reinterpret_cast<const char*> (speaker), 16));
        direction.azimuth = floatAt (speaker + 16);
        direction.elevation = floatAt (speaker + 20);
    }

    return directions;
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

void HeadTrackingData::filterGrid (const std::vector<double>& filter)
{
    for (auto& point : grid)
    {
        for (auto& taps : point.taps)
        {
            std::vector<double> filtered (taps.size(), 0.0);

            for (size_t n = 0; n < taps.size(); ++n)
                for (size_t k = 0; k < filter.size() && k <= n; ++k)
                    filtered[n] += filter[k] * taps[n - k];

            taps = std::move (filtered);
        }
    }
}

std::vector<unsigned char> HeadTrackingData::replaceGridOf (const std::vector<unsigned char>& encodedSet) const
{
    const auto own = encode();
    constexpr size_t headerSize = 48, speakerCountOffset = 44;

    // Everything in the header but the speaker count describes the grid, and must agree.
    if (encodedSet.size() < own.size() || ! std::equal (own.begin(), own.begin() + (long) speakerCountOffset, encodedSet.begin()))
        throw std::invalid_argument ("the head-tracking data is not of this grid's layout");

    auto result = encodedSet;
    std::copy (own.begin() + (long) headerSize, own.end(), result.begin() + (long) headerSize);
    return result;
}

} // namespace velnor
