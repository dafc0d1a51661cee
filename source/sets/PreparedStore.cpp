#include "PreparedStore.h"

#include "Sha256.h"

namespace velnor
{

namespace
{
    /** Written whole or not at all: another instance may read the file at any moment. */
    bool writeWhole (const juce::File& target, const void* data, size_t size)
    {
        juce::TemporaryFile temporary (target);

        if (auto stream = temporary.getFile().createOutputStream())
        {
            auto written = stream->write (data, size);
            stream->flush();
            written = written && stream->getStatus().wasOk();
            stream.reset();
            return written && temporary.overwriteTargetFileWithTemporary();
        }

        return false;
    }
} // namespace

PreparedStore::PreparedStore (juce::File dataFolder, juce::String extension)
    : folder (std::move (dataFolder)), sourceExtension (std::move (extension))
{
}

juce::File PreparedStore::defaultFolder (const juce::String& kind)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.local/share");
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
    return base.getChildFile ("Tarnwell").getChildFile (kind);
}

juce::File PreparedStore::fileOf (const juce::String& digest, const juce::String& extension) const
{
    // The digest comes from a stored session: only a digest may name a file in the folder.
    if (digest.length() != 64 || ! digest.containsOnly ("0123456789abcdef"))
        return {};

    return folder.getChildFile (digest + extension);
}

std::optional<juce::MemoryBlock> PreparedStore::readPrepared (const juce::String& digest, size_t largestSize, juce::String& whyNot) const
{
    const auto file = fileOf (digest, ".prepared");

    if (file == juce::File() || ! file.existsAsFile())
    {
        whyNot = "has no prepared copy";
        return std::nullopt;
    }

    juce::MemoryBlock bytes;

    if (file.getSize() > (juce::int64) largestSize || ! file.loadFileAsData (bytes))
    {
        whyNot = "has a prepared copy that cannot be read";
        return std::nullopt;
    }

    return bytes;
}

void PreparedStore::keep (const juce::String& digest, const juce::MemoryBlock& source, const std::vector<unsigned char>& prepared,
                          const juce::String& name) const
{
    const auto sourceCopy = fileOf (digest, sourceExtension);
    const auto preparedFile = fileOf (digest, ".prepared");

    if (! folder.createDirectory()
        || (! sourceCopy.existsAsFile() && ! writeWhole (sourceCopy, source.getData(), source.getSize()))
        || ! writeWhole (preparedFile, prepared.data(), prepared.size()))
        juce::Logger::writeToLog ("Tarnwell: could not keep " + name + " in " + folder.getFullPathName());
}

juce::MemoryBlock PreparedStore::readWhole (const juce::File& file, const juce::String& name)
{
    if (! file.existsAsFile())
        throw std::runtime_error ((file.getFullPathName() + " does not exist or is not a file").toStdString());

    if (file.getSize() > largestSource)
        throw std::runtime_error ((name + " is too large to load").toStdString());

    juce::MemoryBlock contents;

    if (! file.loadFileAsData (contents))
        throw std::runtime_error ((file.getFullPathName() + " cannot be read").toStdString());

    return contents;
}

juce::String PreparedStore::digestOf (const juce::MemoryBlock& bytes)
{
    return juce::String (Sha256::of (bytes.getData(), bytes.getSize()));
}

} // namespace velnor
