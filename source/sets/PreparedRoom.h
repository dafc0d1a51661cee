#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor
{

/** A listener's own room as the set reader prepares it, once, from their measured binaural room
    responses (a SOFA file or a folder of WAV files): every response at 48 kHz, with the common
    pre-delay trimmed and the library's pink-noise calibration applied, and every speaker the
    plug-in knows mapped onto them, with what the editor says of the room. It is what the data
    folder keeps under the source's digest, and all a restored session reads.

    Each speaker takes one response: the measurement within 5° of its direction as it is, or else
    the nearest measurement with its direct sound replaced (the first taps given here, which
    take the place of the response's own); a low-frequency speaker takes a response of its own
    made from a measurement as the library makes its (low-passed). Each speaker but the
    low-frequency ones also carries what moves its direct sound with the head: the onset and the
    filter that matches the built-in anechoic set to its direct sound.

    Stored form (little-endian): "TWPR", the format version, the source's digest, the digest of
    the built-in set it was completed from, the source's name and kind, the figures, the notes,
    the responses, the speakers, the reverberation, the decay, and the SHA-256 of everything
    before it, so that a damaged file is refused. */
struct PreparedRoom
{
    static constexpr std::uint32_t formatVersion = 1;
    static constexpr double sampleRate = 48000.0;

    /** Longer responses are cut, with a fade, to this. */
    static constexpr double longestSeconds = 1.0;

    /** A measurement whose direction lies this close to a speaker's is that speaker's. */
    static constexpr double measuredWithinDegrees = 5.0;

    /** The octave bands the reverberation time is given in. */
    static constexpr std::array<double, 8> bandCentres { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

    struct Response
    {
        std::string name;                 // the file, or the emitter, it came from
        double azimuth = 0.0, elevation = 0.0;
        std::vector<float> left, right;
    };

    struct Speaker
    {
        std::string label;
        std::uint32_t response = 0;       // index into responses
        bool completed = false;           // not measured where it stands
        double azimuth = 0.0, elevation = 0.0;   // where it is heard from
        double movedDegrees = 0.0;        // from its response's measured direction
        double onset = 0.0;               // of the leading ear, in samples
        std::array<std::vector<float>, 2> head;  // the first taps where the direct sound was replaced
        std::vector<float> correction;    // at 48 kHz; none for the low-frequency speakers
    };

    std::string sourceDigest;   // SHA-256 of the bytes the reader was given, hexadecimal
    std::string builtInDigest;  // SHA-256 of the built-in set's embedded data it was completed from
    std::string sourceName;     // the file's or folder's name when it was prepared
    std::string sourceKind;     // "MultiSpeakerBRIR", "SingleRoomMIMOSRIR", "WAV files"
    double fileSampleRate = 0.0;
    double gainDb = 0.0, leftEarErrorDb = 0.0, rightEarErrorDb = 0.0;
    double trimmedSeconds = 0.0;
    std::uint32_t numMeasured = 0;  // responses read from the source (the others are made from them)
    std::uint32_t numCut = 0;       // responses longer than longestSeconds, cut
    double longestSourceSeconds = 0.0;
    std::vector<std::string> notes; // what was left out of the source, and why
    std::vector<Response> responses;
    std::vector<Speaker> speakers;
    std::array<double, bandCentres.size()> reverberationSeconds {};  // T30; negative where it cannot be told
    std::string decayOf;            // the response and ear the decay is of
    double decayStepSeconds = 0.001;
    std::vector<float> decayDb;     // its energy decay, from 0 dB down

    const Speaker* findSpeaker (const std::string& label) const noexcept;

    std::vector<unsigned char> encode() const;

    /** Throws std::runtime_error when the bytes are not a whole prepared room of this format
        version. */
    static PreparedRoom decode (const unsigned char* bytes, size_t size);

    static constexpr size_t largestSize = (size_t) 1 << 30;
};

} // namespace velnor
