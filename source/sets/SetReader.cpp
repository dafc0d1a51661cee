#include "SetReader.h"

#include "platform/ChildProcess.h"

#include <stdexcept>

namespace velnor
{

SetReader::SetReader() : SetReader (programBeside (juce::File::getSpecialLocation (juce::File::currentExecutableFile)))
{
}

SetReader::SetReader (juce::File readerProgram, double timeLimit) : program (std::move (readerProgram)), timeLimitSeconds (timeLimit)
{
}

juce::File SetReader::programBeside (const juce::File& moduleOrProgram)
{
   #if JUCE_WINDOWS
    return moduleOrProgram.getSiblingFile ("tarnwell-set-reader.exe");
   #else
    return moduleOrProgram.getSiblingFile ("tarnwell-set-reader");
   #endif
}

std::string SetReader::run (const juce::String& kind, const juce::MemoryBlock& sofaBytes, const juce::String& name) const
{
    const auto fail = [&name] (const juce::String& reason) { throw std::runtime_error ((name + " " + reason).toStdString()); };

    if (! program.existsAsFile())
        fail ("cannot be read: the set reader is missing (" + program.getFullPathName() + ")");

    ++launches;
    const auto result = ChildProcess::run (program.getFullPathName().toStdString(),
                                           { "--kind", kind.toStdString(), "--name", name.toStdString(), "-" },
                                           std::string (static_cast<const char*> (sofaBytes.getData()), sofaBytes.getSize()),
                                           timeLimitSeconds);

    if (! result.started)
        fail ("cannot be read: the set reader (" + program.getFullPathName() + ") does not start");

    if (result.timedOut)
        fail ("could not be read in time: it is damaged, or not a SOFA file");

    if (result.exitCode != 0)
    {
        // The reader's own message names the file and what is wrong with it.
        const auto message = juce::String::fromUTF8 (result.errors.data(), (int) result.errors.size()).trim();

        if (result.exitCode == 1 && message.isNotEmpty())
            throw std::runtime_error (message.toStdString());

        fail ("is damaged: reading it failed");
    }

    return result.output;
}

namespace
{
    /** What the reader wrote, decoded; a reader that wrote anything else failed on the file. */
    template <typename Result>
    Result decodeOutput (const std::string& output, const juce::String& name)
    {
        try
        {
            return Result::decode (reinterpret_cast<const unsigned char*> (output.data()), output.size());
        }
        catch (const std::runtime_error&)
        {
            throw std::runtime_error ((name + " is damaged: reading it failed").toStdString());
        }
    }
} // namespace

PreparedSet SetReader::prepare (const juce::MemoryBlock& sofaBytes, const juce::String& name) const
{
    return decodeOutput<PreparedSet> (run ("head", sofaBytes, name), name);
}

PreparedRoom SetReader::prepareRoom (const juce::MemoryBlock& sourceBytes, const juce::String& name) const
{
    return decodeOutput<PreparedRoom> (run ("room", sourceBytes, name), name);
}

HeadphoneMeasurements SetReader::readHeadphones (const juce::MemoryBlock& sofaBytes, const juce::String& name) const
{
    return decodeOutput<HeadphoneMeasurements> (run ("headphones", sofaBytes, name), name);
}

} // namespace velnor
