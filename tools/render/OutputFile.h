#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

namespace velnor::render
{

enum class OutputFormat
{
    wav,
    flac,
    caf
};

/** Where the result goes and how it is encoded. */
struct OutputTarget
{
    juce::File file;                // a file, or nothing for standard output
    int standardOutput = -1;        // the descriptor standard output was moved to, or -1
    OutputFormat format = OutputFormat::wav;
    bool floatSamples = false;      // 32-bit float rather than 24-bit integer samples

    bool isStandardOutput() const noexcept { return standardOutput >= 0; }
    juce::String getName() const;   // the path, or "standard output"
    juce::String describe() const;  // "24-bit WAV", "32-bit float CAF", ...
};

/** The format a target is written in: `formatOption` ("wav", "flac" or "caf") when given, else
    the extension of `operand`; standard output ("-") takes WAV unless told otherwise. A format or
    extension that cannot be written, or float samples in FLAC, is a UsageError, raised before
    anything is rendered. */
OutputFormat outputFormatFor (const juce::String& operand, const juce::String& formatOption, bool floatSamples);

/** The file the tool writes, through libsndfile. It is written under a hidden temporary name beside
    the target and renamed over it only in commit(), so a render that fails or is abandoned never
    leaves a partial file behind and never touches a file that was there before. For standard
    output the complete file is copied out in commit(): a reader downstream gets a whole file
    with its sizes filled in, and nothing at all from a render that fails. */
class OutputFile
{
public:
    /** Checks, without writing anything, that `target` may be written: its folder exists, it is not
        a folder itself, not the input, and it does not exist yet unless `overwrite` is set;
        standard output must not be a terminal. */
    static void checkTarget (const OutputTarget& target, bool overwrite, const juce::File& input);

    OutputFile (const OutputTarget& target, double sampleRate, int numChannels);
    ~OutputFile();

    /** Whether samples beyond full scale are clipped there: integer samples are. */
    bool clipsAtFullScale() const noexcept { return ! target.floatSamples; }

    /** Appends the first `numSamples` frames of every channel of `audio`. */
    void write (const juce::AudioBuffer<float>& audio, int numSamples);

    /** Completes the file and moves it to the target. */
    void commit();

private:
    [[noreturn]] void throwWriteFailed() const;
    void copyToStandardOutput() const;

    OutputTarget target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    SNDFILE* file = nullptr;
    int numChannels;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

} // namespace velnor::render
