#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace velnor::render
{

/** The WAV file the tool writes. It is written under a hidden temporary name beside the target and
    renamed over it only in commit(), so a render that fails or is abandoned never leaves a partial
    file behind and never touches a file that was there before. */
class OutputFile
{
public:
    /** Checks, without writing anything, that `target` may be written: its folder exists, it is not
        a folder itself, not the input, and it does not exist yet unless `overwrite` is set. */
    static void checkTarget (const juce::File& target, bool overwrite, const juce::File& input);

    /** Creates the temporary file: 24-bit integer samples, or 32-bit float when `floatSamples`. */
    OutputFile (const juce::File& target, double sampleRate, int numChannels, bool floatSamples);
    ~OutputFile();

    /** Appends the first `numSamples` frames of every channel of `audio`. */
    void write (const juce::AudioBuffer<float>& audio, int numSamples);

    /** Completes the file and moves it to the target. */
    void commit();

    int getBitsPerSample() const noexcept { return bitsPerSample; }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int bitsPerSample;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

} // namespace velnor::render
