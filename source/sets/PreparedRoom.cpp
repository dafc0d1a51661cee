#include "PreparedRoom.h"

#include "ByteFields.h"

#include <cstring>
#include <stdexcept>

namespace velnor
{

namespace
{
    constexpr char magic[4] = { 'T', 'W', 'P', 'R' };
    constexpr size_t digestSize = 64;

    // What a prepared room may hold: anything beyond is damage, not a room.
    constexpr size_t mostResponses = 4096, mostSpeakers = 256, mostNotes = 4096, mostTaps = 1 << 20, mostCorrectionTaps = 4096;
} // namespace

const PreparedRoom::Speaker* PreparedRoom::findSpeaker (const std::string& label) const noexcept
{
    for (const auto& speaker : speakers)
        if (speaker.label == label)
            return &speaker;

    return nullptr;
}

std::vector<unsigned char> PreparedRoom::encode() const
{
    ByteWriter writer;
    writer.bytes (magic, sizeof (magic));
    writer.u32 (formatVersion);

    for (const auto* text : { &sourceDigest, &builtInDigest, &sourceName, &sourceKind })
        writer.text (*text);

    for (const auto value : { fileSampleRate, gainDb, leftEarErrorDb, rightEarErrorDb, trimmedSeconds, longestSourceSeconds })
        writer.f64 (value);

    writer.u32 (numMeasured);
    writer.u32 (numCut);
    writer.u32 ((std::uint32_t) notes.size());

    for (const auto& note : notes)
        writer.text (note);

    writer.u32 ((std::uint32_t) responses.size());

    for (const auto& response : responses)
    {
        writer.text (response.name);
        writer.f64 (response.azimuth);
        writer.f64 (response.elevation);
        writer.floats (response.left);
        writer.floats (response.right);
    }

    writer.u32 ((std::uint32_t) speakers.size());

    for (const auto& speaker : speakers)
    {
        writer.text (speaker.label);
        writer.u32 (speaker.response);
        writer.u32 (speaker.completed ? 1 : 0);

        for (const auto value : { speaker.azimuth, speaker.elevation, speaker.movedDegrees, speaker.onset })
            writer.f64 (value);

        writer.floats (speaker.head[0]);
        writer.floats (speaker.head[1]);
        writer.floats (speaker.correction);
    }

    for (const auto seconds : reverberationSeconds)
        writer.f64 (seconds);

    writer.text (decayOf);
    writer.f64 (decayStepSeconds);
    writer.floats (decayDb);

    return writer.finishWithCheck();
}

PreparedRoom PreparedRoom::decode (const unsigned char* bytes, size_t size)
{
    auto reader = ByteReader::ofCheckedFile (bytes, size, magic, formatVersion,
                                             "not a prepared room", "the prepared room is damaged",
                                             "the prepared room is of another version");

    PreparedRoom room;
    room.sourceDigest = reader.text (digestSize);
    room.builtInDigest = reader.text (digestSize);
    room.sourceName = reader.text (4096);
    room.sourceKind = reader.text (256);
    room.fileSampleRate = reader.f64Within (0.0, 1.0e7);
    room.gainDb = reader.f64Within (-400.0, 400.0);
    room.leftEarErrorDb = reader.f64Within (-400.0, 400.0);
    room.rightEarErrorDb = reader.f64Within (-400.0, 400.0);
    room.trimmedSeconds = reader.f64Within (0.0, 1.0e6);
    room.longestSourceSeconds = reader.f64Within (0.0, 1.0e6);
    room.numMeasured = reader.u32();
    room.numCut = reader.u32();

    const auto numNotes = reader.u32();

    if (numNotes > mostNotes)
        reader.fail();

    for (std::uint32_t i = 0; i < numNotes; ++i)
        room.notes.push_back (reader.text (4096));

    const auto numResponses = reader.u32();

    if (numResponses == 0 || numResponses > mostResponses)
        reader.fail();

    for (std::uint32_t i = 0; i < numResponses; ++i)
    {
        auto& response = room.responses.emplace_back();
        response.name = reader.text (4096);
        response.azimuth = reader.f64Within (-360.0, 360.0);
        response.elevation = reader.f64Within (-90.0, 90.0);
        response.left = reader.floats (mostTaps);
        response.right = reader.floats (mostTaps);

        if (response.left.empty() || response.left.size() != response.right.size())
            reader.fail();
    }

    const auto numSpeakers = reader.u32();

    if (numSpeakers > mostSpeakers)
        reader.fail();

    for (std::uint32_t i = 0; i < numSpeakers; ++i)
    {
        auto& speaker = room.speakers.emplace_back();
        speaker.label = reader.text (64);
        speaker.response = reader.u32();
        speaker.completed = reader.u32() != 0;
        speaker.azimuth = reader.f64Within (-360.0, 360.0);
        speaker.elevation = reader.f64Within (-90.0, 90.0);
        speaker.movedDegrees = reader.f64Within (0.0, 180.0);
        speaker.onset = reader.f64Within (0.0, (double) mostTaps);

        for (auto& head : speaker.head)
            head = reader.floats (mostTaps);

        speaker.correction = reader.floats (mostCorrectionTaps);

        if (speaker.response >= numResponses || speaker.head[0].size() != speaker.head[1].size()
            || speaker.head[0].size() > room.responses[speaker.response].left.size())
            reader.fail();
    }

    for (auto& seconds : room.reverberationSeconds)
        seconds = reader.f64Within (-1.0, 1.0e3);

    room.decayOf = reader.text (4096);
    room.decayStepSeconds = reader.f64Within (1.0e-6, 1.0);
    room.decayDb = reader.floats (mostTaps);

    if (reader.getRemaining() != 0)
        reader.fail();

    return room;
}

} // namespace velnor
