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

    std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file, Kind kind)
    {
        if (kind == Kind::flac)
            return std::make_unique<FlacReader> (file);

        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            return nullptr;

        std::unique_ptr<juce::AudioFormat> format;

        if (kind == Kind::wav)
            format = std::make_unique<juce::WavAudioFormat>();
        else
            format = std::make_unique<juce::AiffAudioFormat>();

        return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (stream.release(), true));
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
