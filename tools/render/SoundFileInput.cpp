#include "SoundFileInput.h"

#include "HeaderFacts.h"
#include "RenderError.h"
#include "StandardInputStream.h"

#include <limits>

namespace velnor::render
{

namespace
{
    constexpr double minimumSampleRate = 8000.0;
    constexpr double maximumSampleRate = 384000.0;

    // libsndfile asks a stream's length; a pipe's is unknown, and the largest length it can take
    // keeps it from cutting the audio short.
    constexpr sf_count_t unknownLength = std::numeric_limits<sf_count_t>::max() / 4;

    juce::InputStream& streamOf (void* userData) { return *static_cast<juce::InputStream*> (userData); }

    sf_count_t lengthOf (void* userData)
    {
        const auto length = streamOf (userData).getTotalLength();
        return length >= 0 ? (sf_count_t) length : unknownLength;
    }

    sf_count_t seekIn (sf_count_t offset, int whence, void* userData)
    {
        auto& stream = streamOf (userData);
        const auto length = stream.getTotalLength();
        const auto target = whence == SEEK_SET   ? (juce::int64) offset
                            : whence == SEEK_CUR ? stream.getPosition() + offset
                            : length >= 0        ? length + offset
                                                 : -1;

        return target >= 0 && stream.setPosition (target) ? (sf_count_t) stream.getPosition() : -1;
    }

    sf_count_t readFrom (void* destination, sf_count_t numBytes, void* userData)
    {
        auto& stream = streamOf (userData);
        auto* bytes = static_cast<char*> (destination);
        sf_count_t total = 0;

        while (total < numBytes)
        {
            const auto step = (int) juce::jmin (numBytes - total, (sf_count_t) (1 << 30));
            const auto got = stream.read (bytes + total, step);

            if (got <= 0)
                break;

            total += got;
        }

        return total;
    }

    sf_count_t writeNothing (const void*, sf_count_t, void*) { return 0; }
    sf_count_t positionOf (void* userData) { return (sf_count_t) streamOf (userData).getPosition(); }

    juce::String formatName (int format)
    {
        SF_FORMAT_INFO formatInfo { format, nullptr, nullptr };

        if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof (formatInfo)) != 0 || formatInfo.name == nullptr)
            return "format 0x" + juce::String::toHexString (format);

        return juce::String::fromUTF8 (formatInfo.name);
    }

    /** libsndfile's names for speaker positions, as the mask's. */
    std::optional<MaskPosition> maskPositionOf (int channelMapEntry)
    {
        using Position = MaskPosition;

        switch (channelMapEntry)
        {
            case SF_CHANNEL_MAP_LEFT: case SF_CHANNEL_MAP_FRONT_LEFT:                      return Position::frontLeft;
            case SF_CHANNEL_MAP_RIGHT: case SF_CHANNEL_MAP_FRONT_RIGHT:                    return Position::frontRight;
            case SF_CHANNEL_MAP_MONO: case SF_CHANNEL_MAP_CENTER: case SF_CHANNEL_MAP_FRONT_CENTER: return Position::frontCentre;
            case SF_CHANNEL_MAP_LFE:                    return Position::lowFrequency;
            case SF_CHANNEL_MAP_REAR_LEFT:              return Position::backLeft;
            case SF_CHANNEL_MAP_REAR_RIGHT:             return Position::backRight;
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:   return Position::frontLeftOfCentre;
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:  return Position::frontRightOfCentre;
            case SF_CHANNEL_MAP_REAR_CENTER:            return Position::backCentre;
            case SF_CHANNEL_MAP_SIDE_LEFT:              return Position::sideLeft;
            case SF_CHANNEL_MAP_SIDE_RIGHT:             return Position::sideRight;
            case SF_CHANNEL_MAP_TOP_CENTER:             return Position::topCentre;
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:         return Position::topFrontLeft;
            case SF_CHANNEL_MAP_TOP_FRONT_CENTER:       return Position::topFrontCentre;
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:        return Position::topFrontRight;
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:          return Position::topBackLeft;
            case SF_CHANNEL_MAP_TOP_REAR_CENTER:        return Position::topBackCentre;
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:         return Position::topBackRight;
            default:                                    return std::nullopt;
        }
    }
} // namespace

std::unique_ptr<SoundFileInput> SoundFileInput::openFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw RenderError (path + " is a folder, not an audio file");

    if (! file.existsAsFile())
        throw RenderError ("cannot find the input file " + path);

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        throw RenderError ("cannot read " + path + ": " + stream->getStatus().getErrorMessage());

    return std::unique_ptr<SoundFileInput> (new SoundFileInput (std::move (stream), path, true));
}

std::unique_ptr<SoundFileInput> SoundFileInput::openStandardInput()
{
    return std::unique_ptr<SoundFileInput> (new SoundFileInput (std::make_unique<StandardInputStream>(), "standard input", false));
}

SoundFileInput::SoundFileInput (std::unique_ptr<juce::InputStream> source, const juce::String& displayName, bool lengthIsKnown)
    : stream (std::move (source)), name (displayName)
{
    io.get_filelen = lengthOf;
    io.seek = seekIn;
    io.read = readFrom;
    io.write = writeNothing;
    io.tell = positionOf;
    open (lengthIsKnown);
}

SoundFileInput::~SoundFileInput()
{
    if (file != nullptr)
        sf_close (file);
}

void SoundFileInput::open (bool lengthIsKnown)
{
    // A pipe's header may hold placeholders for sizes its writer could not know yet, and cannot
    // be read twice: its length is where it ends.
    const auto facts = lengthIsKnown ? readHeaderFacts (*stream) : HeaderFacts {};

    if (! stream->setPosition (0))
        throw RenderError ("cannot read " + name);

    file = sf_open_virtual (&io, SFM_READ, &info, stream.get());

    if (file == nullptr)
    {
        const auto error = sf_error (nullptr);

        if (facts.channels == 0)
            throw RenderError (name + " has no audio channels");

        if (error == SF_ERR_UNRECOGNISED_FORMAT)
            throw RenderError (name + " is not an audio file that can be read (WAV, RF64, W64, AIFF, CAF, FLAC, Ogg or MP3)");

        throw RenderError ("the header of " + name + " is damaged, or uses an encoding that cannot be read ("
                           + juce::String::fromUTF8 (sf_strerror (nullptr)) + ")");
    }

    if (info.channels < 1)
        throw RenderError (name + " has no audio channels");

    if (info.channels > maxInputChannels)
        throw RenderError (name + " has " + juce::String (info.channels) + " channels; the renderer takes at most "
                           + juce::String (maxInputChannels));

    if (info.samplerate < minimumSampleRate || info.samplerate > maximumSampleRate)
        throw RenderError (name + " has a sample rate of " + juce::String (info.samplerate) + " Hz; the renderer takes "
                           + juce::String (minimumSampleRate, 0) + " to " + juce::String (maximumSampleRate, 0) + " Hz");

    // libsndfile states the largest count it can hold for a stream that does not state its
    // length (a FLAC stream written to a pipe); such a file is read to its end.
    if (lengthIsKnown && info.frames >= 0 && info.frames < (sf_count_t) unknownLength / 2)
        lengthInFrames = (juce::int64) info.frames;

    // libsndfile takes the file's real length over its header's; checked before anything is
    // rendered, since the missing part would otherwise simply not be there.
    if (lengthInFrames >= 0 && facts.announcedFrames > lengthInFrames)
        throw RenderError (name + ": the header announces " + juce::String (facts.announcedFrames) + " frames but the file holds only "
                           + juce::String (lengthInFrames) + "; the file is damaged or incomplete");

    // Rendered, it would be the responses' tail of silence, which is no render of anything.
    if (lengthInFrames == 0)
        throw RenderError (name + " holds no audio (0 frames)");

    readChannelMap();
    takeSpeakersFrom ({});
}

void SoundFileInput::readChannelMap()
{
    const auto type = info.format & SF_FORMAT_TYPEMASK;
    channels.count = info.channels;
    channels.fromChannelLayout = type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 && type != SF_FORMAT_W64;
    channels.ambisonicBFormat = type == SF_FORMAT_WAVEX && sf_command (file, SFC_WAVEX_GET_AMBISONIC, nullptr, 0) == SF_AMBISONIC_B_FORMAT;
    std::vector<int> map ((size_t) info.channels, SF_CHANNEL_MAP_INVALID);

    if (sf_command (file, SFC_GET_CHANNEL_MAP_INFO, map.data(), (int) (map.size() * sizeof (int))) == SF_FALSE)
        return;

    ChannelPositions positions;

    for (auto entry : map)
        if (const auto named = maskPositionOf (entry))
            positions.push_back (*named);

    channels.numNamed = (int) positions.size();

    if (channels.numNamed == info.channels)
        channels.positions = positions;
}

void SoundFileInput::takeSpeakersFrom (std::vector<int> fileChannelOfSpeaker)
{
    if (fileChannelOfSpeaker.empty())
        for (int channel = 0; channel < info.channels; ++channel)
            fileChannelOfSpeaker.push_back (channel);

    channelOfSpeaker = std::move (fileChannelOfSpeaker);
}

juce::String SoundFileInput::describe() const
{
    return formatName (info.format & SF_FORMAT_TYPEMASK) + ", " + formatName (info.format & SF_FORMAT_SUBMASK);
}

void SoundFileInput::throwIncomplete (const juce::String& found) const
{
    throw RenderError (name + ": the header announces " + juce::String (lengthInFrames) + " frames but " + found
                       + "; the file is damaged or incomplete");
}

int SoundFileInput::read (juce::AudioBuffer<float>& speakers, int numFrames)
{
    jassert (numFrames <= speakers.getNumSamples() && speakers.getNumChannels() >= getNumChannels());
    interleaved.resize ((size_t) numFrames * (size_t) info.channels);

    const auto got = (int) sf_readf_float (file, interleaved.data(), numFrames);
    const auto reached = position + got;

    if (sf_error (file) != SF_ERR_NO_ERROR)
    {
        const auto reason = juce::String::fromUTF8 (sf_strerror (file));

        if (lengthInFrames < 0)
            throw RenderError (name + ": the stream is damaged after frame " + juce::String (reached) + " (" + reason + ")");

        // A decoder that meets the end of a file cut short reports it as damage too.
        throwIncomplete (stream->isExhausted() ? "the stream holds only " + juce::String (reached)
                                               : "the stream is damaged after frame " + juce::String (reached) + " (" + reason + ")");
    }

    if (got < numFrames && lengthInFrames >= 0 && reached < lengthInFrames)
        throwIncomplete ((stream->isExhausted() ? "the file holds only " : "reading failed after frame ") + juce::String (reached));

    for (int speaker = 0; speaker < getNumChannels(); ++speaker)
    {
        const auto fileChannel = channelOfSpeaker[(size_t) speaker];

        if (fileChannel < 0)
        {
            speakers.clear (speaker, 0, got);
            continue;
        }

        const auto* source = interleaved.data() + fileChannel;
        auto* destination = speakers.getWritePointer (speaker);

        for (int i = 0; i < got; ++i)
            destination[i] = source[(size_t) i * (size_t) info.channels];
    }

    position = reached;
    return got;
}

} // namespace velnor::render
