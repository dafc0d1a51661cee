#include "OutputFile.h"

#include "RenderError.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace velnor::render
{

namespace
{
    struct FormatName
    {
        OutputFormat format;
        const char* name;
        int libsndfileFormat;
    };

    const FormatName formats[] {
        { OutputFormat::wav, "wav", SF_FORMAT_WAV },
        { OutputFormat::flac, "flac", SF_FORMAT_FLAC },
        { OutputFormat::caf, "caf", SF_FORMAT_CAF },
    };

    const FormatName& entryFor (OutputFormat format)
    {
        for (const auto& entry : formats)
            if (entry.format == format)
                return entry;

        return formats[0];
    }

    juce::String writableList() { return "wav, flac or caf"; }
} // namespace

juce::String OutputTarget::getName() const
{
    return isStandardOutput() ? juce::String ("standard output") : file.getFullPathName();
}

juce::String OutputTarget::describe() const
{
    return juce::String (floatSamples ? "32-bit float " : "24-bit ") + juce::String (entryFor (format).name).toUpperCase();
}

OutputFormat outputFormatFor (const juce::String& operand, const juce::String& formatOption, bool floatSamples)
{
    const auto fromOption = formatOption.isNotEmpty();
    const auto fileName = operand.fromLastOccurrenceOf ("/", false, false);
    const auto extension = fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", false, false) : juce::String();
    const auto name = (fromOption ? formatOption.trim() : operand == "-" ? juce::String ("wav") : extension).toLowerCase();

    for (const auto& entry : formats)
    {
        if (name != entry.name)
            continue;

        if (floatSamples && entry.format == OutputFormat::flac)
            throw UsageError ("FLAC holds integer samples only; --float needs a WAV or CAF output");

        return entry.format;
    }

    if (fromOption)
        throw UsageError ("--format " + formatOption + " is not a format the renderer writes (" + writableList() + ")");

    throw UsageError ((name.isEmpty() ? "the output " + operand + " has no extension"
                                      : "cannot write ." + name + " files (" + operand + ")")
                      + "; the renderer writes " + writableList() + " files, chosen by the extension or --format");
}

void OutputFile::checkTarget (const OutputTarget& target, bool overwrite, const juce::File& input)
{
    if (target.isStandardOutput())
    {
        if (isatty (target.standardOutput) == 1)
            throw RenderError ("standard output is a terminal; send it into a pipe or a file, or name an OUTPUT file");

        return;
    }

    const auto path = target.file.getFullPathName();
    const auto folder = target.file.getParentDirectory();

    if (target.file.isDirectory())
        throw RenderError ("the output " + path + " is a folder");

    if (! folder.isDirectory())
        throw RenderError ("the output folder " + folder.getFullPathName() + " does not exist");

    if (! folder.hasWriteAccess())
        throw RenderError ("cannot write to the output folder " + folder.getFullPathName());

    if (target.file == input)
        throw RenderError ("the output " + path + " is the input file");

    if (target.file.exists() && ! overwrite)
        throw RenderError ("the output " + path + " already exists (--force replaces it)");
}

OutputFile::OutputFile (const OutputTarget& where, double sampleRate, int channels)
    : target (where),
      temporary (where.isStandardOutput() ? std::make_unique<juce::TemporaryFile> (".tarnwell-render")
                                          : std::make_unique<juce::TemporaryFile> (where.file, juce::TemporaryFile::useHiddenFile)),
      numChannels (channels)
{
    SF_INFO info {};
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = numChannels;
    info.format = entryFor (target.format).libsndfileFormat | (target.floatSamples ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24);

    file = sf_open (temporary->getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (file == nullptr)
        throw RenderError ("cannot create a " + target.describe() + " file at " + juce::String (sampleRate) + " Hz in "
                           + temporary->getFile().getParentDirectory().getFullPathName() + " ("
                           + juce::String::fromUTF8 (sf_strerror (nullptr)) + ")");

    // The peak chunk carries the time of writing, and two renders of one file must be the same
    // to the bit. Integer samples beyond full scale are clipped rather than wrapped around.
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile()
{
    // Close the file before the temporary file deletes what is left of an unfinished render.
    if (file != nullptr)
        sf_close (file);
}

void OutputFile::throwWriteFailed() const
{
    throw RenderError ("writing " + target.getName() + " failed (is the disk full?)");
}

void OutputFile::write (const juce::AudioBuffer<float>& audio, int numSamples)
{
    interleaved.resize ((size_t) numSamples * (size_t) numChannels);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = audio.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) i * (size_t) numChannels + (size_t) channel] = source[i];
    }

    if (sf_writef_float (file, interleaved.data(), numSamples) != numSamples)
        throwWriteFailed();
}

void OutputFile::copyToStandardOutput() const
{
    juce::FileInputStream in (temporary->getFile());
    std::vector<char> chunk (1 << 16);

    if (! in.openedOk())
        throwWriteFailed();

    for (;;)
    {
        const auto got = in.read (chunk.data(), (int) chunk.size());

        if (got <= 0)
            break;

        for (int written = 0; written < got;)
        {
            const auto result = ::write (target.standardOutput, chunk.data() + written, (size_t) (got - written));

            if (result < 0 && errno == EINTR)
                continue;

            if (result <= 0)
                throw RenderError ("writing to standard output failed: " + juce::String (strerror (errno)));

            written += (int) result;
        }
    }
}

void OutputFile::commit()
{
    const auto closed = sf_close (file);
    file = nullptr;

    if (closed != 0)
        throwWriteFailed();

    if (target.isStandardOutput())
    {
        copyToStandardOutput();
        return;
    }

    if (! temporary->overwriteTargetFileWithTemporary())
        throw RenderError ("cannot move the rendered file to " + target.getName());
}

} // namespace velnor::render
