#include "AudioInput.h"

#include "FlacReader.h"
#include "RenderError.h"

#include <cstring>

namespace velnor::render
{

namespace
{
    constexpr double minimumSampleRate = 8000.0;
    constexpr double maximumSampleRate = 384000.0;

    enum class Kind
    {
        wav,
        aiff,
        flac,
        unknown
    };

    Kind kindOf (const juce::MemoryBlock& head)
    {
        const auto text = [&] (size_t offset, const char* tag)
        {
            const auto length = std::strlen (tag);
            return head.getSize() >= offset + length && std::memcmp (head.begin() + offset, tag, length) == 0;
        };

        if ((text (0, "RIFF") || text (0, "RF64")) && text (8, "WAVE"))
            return Kind::wav;

        if (text (0, "FORM") && (text (8, "AIFF") || text (8, "AIFC")))
            return Kind::aiff;

        if (text (0, "fLaC") || text (0, "ID3"))  // libFLAC skips a leading ID3v2 tag
            return Kind::flac;

        return Kind::unknown;
    }

    /** The channel count a WAV file's format chunk states, or -1 when there is none to read;
        used to explain why the framework refused the file. */
    int statedWavChannels (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk() || ! in.setPosition (12))
            return -1;

        while (! in.isExhausted())
        {
            char id[4] = {};

            if (in.read (id, 4) != 4)
                return -1;

            const auto size = (juce::uint32) in.readInt();

            if (std::memcmp (id, "fmt ", 4) == 0)
            {
                in.readShort();  // format tag
                return in.isExhausted() ? -1 : (int) (juce::uint16) in.readShort();
            }

            if (! in.setPosition (in.getPosition() + size + (size & 1)))
                return -1;
        }

        return -1;
    }

    juce::String incomplete (const juce::String& path, juce::int64 announced, const juce::String& found)
    {
        return path + ": the header announces " + juce::String (announced) + " frames but " + found
               + "; the file is damaged or incomplete";
    }

    /** A file stream that remembers when the file gave fewer bytes than were asked for. The
        framework's readers never read past the data their header announces, so once the header
        is parsed that means the file ended early or could not be read. */
    class WatchedFileStream final : public juce::FileInputStream
    {
    public:
        using juce::FileInputStream::FileInputStream;

        int read (void* destination, int numBytes) override
        {
            const auto got = juce::FileInputStream::read (destination, numBytes);

            if (got < numBytes)
                readFellShort = true;

            return got;
        }

        bool readFellShort = false;
    };

    /** Passes a WAV or AIFF reader's samples on, but throws where the framework's reader would go
        on with silence because the file could not be read (it shrank, or the disk failed). */
    class CompleteFileReader final : public juce::AudioFormatReader
    {
    public:
        CompleteFileReader (std::unique_ptr<juce::AudioFormatReader> source, WatchedFileStream& sourceStream,
                            const juce::String& sourcePath)
            : juce::AudioFormatReader (nullptr, source->getFormatName()),
              reader (std::move (source)),
              stream (sourceStream),
              path (sourcePath)
        {
            sampleRate = reader->sampleRate;
            bitsPerSample = reader->bitsPerSample;
            lengthInSamples = reader->lengthInSamples;
            numChannels = reader->numChannels;
            usesFloatingPointData = reader->usesFloatingPointData;
            metadataValues = reader->metadataValues;
            stream.readFellShort = false;  // only reads of audio count
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            const auto read = reader->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer,
                                                   startSampleInFile, numSamples);

            if (! read || stream.readFellShort)
            {
                const auto status = stream.getStatus();
                throw RenderError (incomplete (path, lengthInSamples,
                                               "reading failed between frames " + juce::String (startSampleInFile) + " and "
                                                   + juce::String (startSampleInFile + numSamples)
                                                   + (status.failed() ? " (" + status.getErrorMessage() + ")" : juce::String())));
            }

            return true;
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        WatchedFileStream& stream;  // owned by the reader
        juce::String path;
    };

    std::unique_ptr<juce::AudioFormat> formatFor (Kind kind)
    {
        if (kind == Kind::wav)
            return std::make_unique<juce::WavAudioFormat>();

        return std::make_unique<juce::AiffAudioFormat>();
    }

    /** The whole frames of audio data a WAV or AIFF file holds, up to the number its header
        announces: the framework maps exactly the part of the data the file has. */
    juce::int64 framesHeld (juce::AudioFormat& format, const juce::File& file)
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

        if (mapped == nullptr || ! mapped->mapEntireFile())
            return 0;

        return mapped->getMappedSection().getEnd();
    }

    std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file, Kind kind)
    {
        if (kind == Kind::flac)
            return std::make_unique<FlacReader> (file);

        auto stream = std::make_unique<WatchedFileStream> (file);

        if (! stream->openedOk())
            return nullptr;

        auto& watched = *stream;
        const auto format = formatFor (kind);
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

        if (reader == nullptr)
            return nullptr;

        // Checked before anything is rendered: the framework's readers would play the missing
        // part as silence.
        if (reader->lengthInSamples > 0)
            if (const auto held = framesHeld (*format, file); held < reader->lengthInSamples)
                throw RenderError (incomplete (file.getFullPathName(), reader->lengthInSamples,
                                               "the file holds only " + juce::String (held)));

        return std::make_unique<CompleteFileReader> (std::move (reader), watched, file.getFullPathName());
    }
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioInput (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        throw RenderError (path + " is a folder, not an audio file");

    if (! file.existsAsFile())
        throw RenderError ("cannot find the input file " + path);

    juce::FileInputStream probe (file);

    if (! probe.openedOk())
        throw RenderError ("cannot read " + path + ": " + probe.getStatus().getErrorMessage());

    juce::MemoryBlock head;
    probe.readIntoMemoryBlock (head, 12);

    const auto kind = kindOf (head);

    if (kind == Kind::unknown)
        throw RenderError (path + " is not a WAV, AIFF or FLAC file");

    auto reader = createReader (file, kind);

    if (reader == nullptr)
    {
        if (kind == Kind::wav && statedWavChannels (file) == 0)
            throw RenderError (path + " has no audio channels");

        throw RenderError ("the header of " + path + " is damaged, or uses an encoding that cannot be read");
    }

    const auto channels = (int) reader->numChannels;

    if (channels < 1)
        throw RenderError (path + " has no audio channels");

    if (channels > maxInputChannels)
        throw RenderError (path + " has " + juce::String (channels) + " channels; the renderer takes at most "
                           + juce::String (maxInputChannels));

    if (reader->sampleRate < minimumSampleRate || reader->sampleRate > maximumSampleRate)
        throw RenderError (path + " has a sample rate of " + juce::String (reader->sampleRate) + " Hz; the renderer takes "
                           + juce::String (minimumSampleRate, 0) + " to " + juce::String (maximumSampleRate, 0) + " Hz");

    if (reader->lengthInSamples < 0)
        throw RenderError ("the header of " + path + " is damaged");

    return reader;
}

} // namespace velnor::render
