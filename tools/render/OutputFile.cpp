#include "OutputFile.h"

#include "RenderError.h"

namespace velnor::render
{

void OutputFile::checkTarget (const juce::File& target, bool overwrite, const juce::File& input)
{
    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        throw RenderError ("the output " + path + " is a folder");

    if (! folder.isDirectory())
        throw RenderError ("the output folder " + folder.getFullPathName() + " does not exist");

    if (! folder.hasWriteAccess())
        throw RenderError ("cannot write to the output folder " + folder.getFullPathName());

    if (target == input)
        throw RenderError ("the output " + path + " is the input file");

    if (target.exists() && ! overwrite)
        throw RenderError ("the output " + path + " already exists (--force replaces it)");
}

OutputFile::OutputFile (const juce::File& targetFile, double sampleRate, int numChannels, bool floatSamples)
    : target (targetFile),
      temporary (targetFile, juce::TemporaryFile::useHiddenFile),
      bitsPerSample (floatSamples ? 32 : 24)  // the framework's WAV writer stores 32 bits as float
{
    auto stream = temporary.getFile().createOutputStream();

    if (stream == nullptr)
        throw RenderError ("cannot create a file in " + target.getParentDirectory().getFullPathName());

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (writer == nullptr)
        throw RenderError ("cannot write a WAV file at " + juce::String (sampleRate) + " Hz");

    stream.release();  // the writer owns it now
}

OutputFile::~OutputFile()
{
    // Close the stream before the temporary file deletes what is left of an unfinished render.
    writer.reset();
}

void OutputFile::write (const juce::AudioBuffer<float>& audio, int numSamples)
{
    if (! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        throw RenderError ("writing " + target.getFullPathName() + " failed (is the disk full?)");
}

void OutputFile::commit()
{
    if (! writer->flush())
        throw RenderError ("writing " + target.getFullPathName() + " failed (is the disk full?)");

    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot move the rendered file to " + target.getFullPathName());
}

} // namespace velnor::render
