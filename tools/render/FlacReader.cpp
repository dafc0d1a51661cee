#include "FlacReader.h"

#include "RenderError.h"

namespace velnor::render
{

FlacReader::FlacReader (const juce::File& file)
    : juce::AudioFormatReader (nullptr, "FLAC file"), path (file.getFullPathName())
{
    decoder = FLAC__stream_decoder_new();

    if (decoder == nullptr)
        throw RenderError ("out of memory opening " + file.getFullPathName());

    const auto status = FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), receiveFrame,
                                                        receiveMetadata, receiveError, this);

    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! hasStreamInfo)
    {
        FLAC__stream_decoder_delete (decoder);
        throw RenderError ("the FLAC header of " + file.getFullPathName() + " is damaged");
    }

    if (lengthInSamples <= 0)
    {
        FLAC__stream_decoder_delete (decoder);
        throw RenderError (file.getFullPathName() + " does not state its length (re-encode it with a current FLAC encoder)");
    }

    usesFloatingPointData = true;
    frame.resize (numChannels);

    // Problems in the header are reported above; from here on they concern the audio.
    damaged = false;
}

FlacReader::~FlacReader()
{
    FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);
}

bool FlacReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                              juce::int64 startSampleInFile, int numSamples)
{
    int done = 0;

    while (done < numSamples)
    {
        const auto position = startSampleInFile + done;
        auto available = 0;

        if (position >= 0 && position < lengthInSamples)
        {
            if (! decodeFrameAt (position) || damaged)
                throwIncomplete (position);

            available = (int) juce::jmin ((juce::int64) (numSamples - done), frameStart + frameLength - position);
        }

        // Before the start or past the end: silence.
        const auto count = available > 0 ? available : numSamples - done;

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer + done;

            if (available > 0 && channel < (int) frame.size())
                std::copy_n (frame[(size_t) channel].data() + (position - frameStart), count, destination);
            else
                std::fill_n (destination, count, 0.0f);
        }

        done += count;
    }

    return true;
}

bool FlacReader::decodeFrameAt (juce::int64 position)
{
    const auto holds = [&] { return position >= frameStart && position < frameStart + frameLength; };

    if (holds())
        return true;

    // The usual case, reading on from the last frame, decodes the next one; anything else seeks.
    if (position == frameStart + frameLength)
    {
        // A call may decode a metadata block or skip a damaged frame: no audio for us yet.
        while (! holds() && frameStart <= position)
            if (! FLAC__stream_decoder_process_single (decoder)
                || FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;

        return holds();
    }

    if (! FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) position))
    {
        FLAC__stream_decoder_flush (decoder);
        return false;
    }

    return holds();
}

void FlacReader::throwIncomplete (juce::int64 position) const
{
    juce::String found;

    // Cut off inside a frame, a stream loses synchronisation at its end; that is not damage
    // within it.
    const auto endedAtDamage = damaged && damagedAt == frameStart + frameLength
                               && FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;

    if (damaged && ! endedAtDamage)
    {
        const auto reason = [this]() -> juce::String
        {
            switch (damage)
            {
                case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:           return "the decoder lost synchronisation";
                case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:          return "a frame header is damaged";
                case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:  return "a frame fails its checksum";
                case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:  return "the stream cannot be parsed";
                case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:        return "a metadata block is damaged";
            }

            return FLAC__StreamDecoderErrorStatusString[damage];
        }();

        found = "the stream is damaged after frame " + juce::String (damagedAt) + " (" + reason + ")";
    }
    else
    {
        found = "the stream holds only " + juce::String (damaged ? damagedAt : position);
    }

    throw RenderError (path + ": the header announces " + juce::String (lengthInSamples) + " frames but " + found
                       + "; the file is damaged or incomplete");
}

FLAC__StreamDecoderWriteStatus FlacReader::receiveFrame (const FLAC__StreamDecoder*, const FLAC__Frame* decoded,
                                                         const FLAC__int32* const buffer[], void* client)
{
    auto& reader = *static_cast<FlacReader*> (client);
    const auto& header = decoded->header;
    const auto scale = 1.0f / (float) (1LL << (header.bits_per_sample - 1));

    reader.frameStart = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                            ? (juce::int64) header.number.sample_number
                            : (juce::int64) header.number.frame_number * (juce::int64) header.blocksize;
    reader.frameLength = (int) header.blocksize;

    for (size_t channel = 0; channel < reader.frame.size(); ++channel)
    {
        auto& samples = reader.frame[channel];
        samples.resize (header.blocksize);

        for (size_t i = 0; i < header.blocksize; ++i)
            samples[i] = channel < header.channels ? (float) buffer[channel][i] * scale : 0.0f;
    }

    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacReader::receiveMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;

    auto& reader = *static_cast<FlacReader*> (client);
    const auto& info = metadata->data.stream_info;

    reader.sampleRate = (double) info.sample_rate;
    reader.numChannels = info.channels;
    reader.bitsPerSample = info.bits_per_sample;
    reader.lengthInSamples = (juce::int64) info.total_samples;
    reader.hasStreamInfo = true;
}

void FlacReader::receiveError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    // libFLAC would resynchronise and go on, leaving a gap or a silent frame; the render must not.
    auto& reader = *static_cast<FlacReader*> (client);

    if (! reader.damaged)
    {
        reader.damaged = true;
        reader.damage = status;
        reader.damagedAt = reader.frameStart + reader.frameLength;
    }
}

} // namespace velnor::render
