/*
 * Makes test signals, moves them to and from WAV files, and measures how far two renders lie
 * apart. A test writes a generated signal, has some program render it, reads the result back and
 * compares it with another render. The functions share no state, and failures come back as false
 * or as an empty buffer.
 */
#include "AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velnor::test
{

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // An output stream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0)
                          : nullptr);

    if (writer == nullptr)
        return false;

    // A created writer owns the stream, so it is let go here to prevent a second delete. When no
    // writer was made, the early return leaves the stream to its unique_ptr.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, double sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr && reader->sampleRate == sampleRate)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    return audio;
}

juce::AudioBuffer<float> speakerSignal (int numChannels, int usedChannels, int numFrames, int tailFrames)
{
    juce::AudioBuffer<float> audio (numChannels, numFrames + tailFrames);
    audio.clear();
    // Seeding with the channel count gives the same noise on every call with the same arguments.
    juce::Random random (usedChannels);

    for (int channel = 0; channel < usedChannels; ++channel)
    {
        for (int i = 0; i < numFrames; ++i)
            audio.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        audio.setSample (channel, 0, 0.5f * (float) (channel + 1) / (float) usedChannels);
        // Spaces the impulses evenly: 24000 frames and 6 channels give steps of 3428, from frame
        // 3428 to frame 20568.
        audio.setSample (channel, (numFrames / (usedChannels + 1)) * (channel + 1), 0.8f);
    }

    return audio;
}

float relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const auto peak = b.getMagnitude (0, b.getNumSamples());
    auto difference = 0.0f;

    for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            difference = juce::jmax (difference, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    // Against a silent b the absolute difference is returned, which avoids dividing by zero. Only
    // the overlap was compared, so callers check the shapes themselves.
    return peak > 0.0f ? difference / peak : difference;
}

} // namespace velnor::test
