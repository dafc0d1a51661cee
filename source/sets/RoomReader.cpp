#include "RoomReader.h"

#include "RoomBundle.h"
#include "SofaFileReader.h"
#include "WavReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velnor
{

namespace
{
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    bool endsWithWav (const std::string& name)
    {
        return name.size() > 4 && lowerCase (name.substr (name.size() - 4)) == ".wav";
    }

    /** A signed number of at most three digits before an optional fraction, from text[position]
        on; false where there is none. */
    bool parseAngle (const std::string& text, size_t& position, double& value)
    {
        const auto start = position;

        if (position < text.size() && (text[position] == '+' || text[position] == '-'))
            ++position;

        const auto digits = position;

        while (position < text.size() && std::isdigit ((unsigned char) text[position]) && position - digits < 3)
            ++position;

        if (position == digits)
            return false;

        if (position + 1 < text.size() && text[position] == '.' && std::isdigit ((unsigned char) text[position + 1]))
            for (++position; position < text.size() && std::isdigit ((unsigned char) text[position]) && position - digits < 8;)
                ++position;

        value = std::strtod (text.substr (start, position - start).c_str(), nullptr);
        return true;
    }

    RoomMeasurements readFolder (const RoomBundle& bundle, const std::string& folderName, const std::vector<std::string>& labels)
    {
        RoomMeasurements room;
        room.kind = "WAV files";

        for (const auto& file : bundle.files)
        {
            const auto stem = endsWithWav (file.name) ? file.name.substr (0, file.name.size() - 4) : std::string();
            const auto label = std::find_if (labels.begin(), labels.end(), [&] (const std::string& l) { return lowerCase (l) == lowerCase (stem); });
            double azimuth = 0.0, elevation = 0.0;
            const auto hasDirection = label == labels.end() && RoomReader::parseDirection (file.name, azimuth, elevation);

            if (stem.empty() || (label == labels.end() && ! hasDirection))
            {
                room.notes.push_back (file.name + " is named neither by a speaker label nor by a direction: left out");
                continue;
            }

            const auto duplicate = std::find_if (room.measurements.begin(), room.measurements.end(), [&] (const auto& m)
            {
                return label != labels.end() ? m.label == *label
                                             : m.label.empty() && std::abs (m.azimuth - azimuth) < 1.0e-9 && std::abs (m.elevation - elevation) < 1.0e-9;
            });

            if (duplicate != room.measurements.end())
            {
                room.notes.push_back (file.name + " names the same speaker as " + duplicate->name + ": left out");
                continue;
            }

            if (room.measurements.size() >= RoomMeasurements::mostMeasurements)
                throw std::runtime_error (folderName + " holds more than " + std::to_string (RoomMeasurements::mostMeasurements) + " responses");

            const auto audio = WavReader::fromBytes (file.bytes.data(), file.bytes.size(), file.name, RoomMeasurements::longestSourceSeconds);

            if (audio.channels.size() != 2)
                throw std::runtime_error (file.name + " has " + std::to_string (audio.channels.size()) + (audio.channels.size() == 1 ? " channel" : " channels")
                                          + "; a binaural response has two, the left ear's and the right ear's");

            if (! (audio.sampleRate >= RoomMeasurements::lowestSampleRate && audio.sampleRate <= RoomMeasurements::highestSampleRate))
                throw std::runtime_error (file.name + " has a sample rate of " + std::to_string ((long long) audio.sampleRate) + " Hz; a room's rate must lie between "
                                          + std::to_string ((int) RoomMeasurements::lowestSampleRate) + " and "
                                          + std::to_string ((int) RoomMeasurements::highestSampleRate) + " Hz");

            for (const auto& channel : audio.channels)
                for (const auto sample : channel)
                    if (! std::isfinite (sample) || std::abs (sample) > 1.0e6)
                        throw std::runtime_error (file.name + " holds samples that are not numbers, or of absurd level");

            auto& measurement = room.measurements.emplace_back();
            measurement.name = file.name;
            measurement.label = label != labels.end() ? *label : std::string();
            measurement.azimuth = azimuth;
            measurement.elevation = elevation;
            measurement.response.left = audio.channels[0];
            measurement.response.right = audio.channels[1];
            measurement.response.sampleRate = audio.sampleRate;
        }

        if (room.measurements.empty())
            throw std::runtime_error (folderName + " holds no WAV file named by a speaker label (L30.wav) or by a direction (az+030_el+00.wav)");

        return room;
    }
} // namespace

bool RoomReader::parseDirection (const std::string& fileName, double& azimuth, double& elevation)
{
    const auto name = lowerCase (fileName);

    if (name.rfind ("az", 0) != 0)
        return false;

    size_t position = 2;
    double az = 0.0, el = 0.0;

    if (! parseAngle (name, position, az) || name.compare (position, 3, "_el") != 0)
        return false;

    position += 3;

    if (! parseAngle (name, position, el) || name.substr (position) != ".wav" || std::abs (az) > 360.0 || std::abs (el) > 90.0)
        return false;

    azimuth = az;
    elevation = el;
    return true;
}

RoomMeasurements RoomReader::read (const unsigned char* bytes, size_t size, const std::string& name, const std::vector<std::string>& labels)
{
    if (RoomBundle::isBundle (bytes, size))
    {
        RoomBundle bundle;

        try
        {
            bundle = RoomBundle::decode (bytes, size);
        }
        catch (const std::runtime_error& error)
        {
            throw std::runtime_error (name + ": " + error.what());
        }

        return readFolder (bundle, name, labels);
    }

    auto room = SofaFileReader::readRoom (bytes, size, name);

    for (const auto& measurement : room.measurements)
        for (const auto& taps : { measurement.response.left, measurement.response.right })
            for (const auto sample : taps)
                if (std::abs (sample) > 1.0e6)
                    throw std::runtime_error (name + " holds responses of absurd level");

    return room;
}

} // namespace velnor
