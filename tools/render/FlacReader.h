#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <vector>

namespace velnor::render
{

/** Reads a FLAC file with the system's libFLAC, presenting it as any other reader of the
    framework (float samples in [-1, 1)). The plug-in's shared library leaves the framework's
    FLAC codec out, so that the plug-in never depends on the system's FLAC library; only this
    tool does. Reads are fastest in order; a jump seeks.

    A read of frames the header announces but the stream does not deliver whole (it ends early,
    or a frame is damaged) throws RenderError rather than returning silence. */
class FlacReader final : public juce::AudioFormatReader
{
public:
    /** Opens the file and reads its stream information; throws RenderError when it cannot. */
    explicit FlacReader (const juce::File& file);
    ~FlacReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    static FLAC__StreamDecoderWriteStatus receiveFrame (const FLAC__StreamDecoder*, const FLAC__Frame*,
                                                        const FLAC__int32* const buffer[], void* reader);
    static void receiveMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void* reader);
    static void receiveError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* reader);

    /** Makes the decoded frame hold `position`; false at the end of the data. */
    bool decodeFrameAt (juce::int64 position);

    [[noreturn]] void throwIncomplete (juce::int64 position) const;

    juce::String path;
    FLAC__StreamDecoder* decoder = nullptr;
    bool hasStreamInfo = false;

    // The first problem libFLAC reported while decoding audio, and where.
    bool damaged = false;
    FLAC__StreamDecoderErrorStatus damage {};
    juce::int64 damagedAt = 0;

    std::vector<std::vector<float>> frame;  // the last decoded frame, one vector per channel
    juce::int64 frameStart = 0;
    int frameLength = 0;

    JUCE_DECLARE_NON_COPYABLE (FlacReader)
};

} // namespace velnor::render
