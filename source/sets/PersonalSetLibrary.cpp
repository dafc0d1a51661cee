#include "PersonalSetLibrary.h"

#include <stdexcept>

namespace velnor
{

namespace
{
    // Larger than any set a reader takes (SofaFileReader's limits): read no further.
    constexpr juce::int64 largestSofaFile = (juce::int64) 1 << 30;

    juce::MemoryBlock readWhole (const juce::File& file, const juce::String& name)
    {
        if (! file.existsAsFile())
            throw std::runtime_error ((file.getFullPathName() + " does not exist or is not a file").toStdString());

        if (file.getSize() > largestSofaFile)
            throw std::runtime_error ((name + " is too large to load").toStdString());

        juce::MemoryBlock contents;

        if (! file.loadFileAsData (contents))
            throw std::runtime_error ((file.getFullPathName() + " cannot be read").toStdString());

        return contents;
    }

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

PersonalSetLibrary::PersonalSetLibrary (juce::File dataFolder, std::shared_ptr<const SetReader> setReader)
    : folder (std::move (dataFolder)), reader (std::move (setReader))
{
}

juce::File PersonalSetLibrary::defaultFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.local/share");
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
    return base.getChildFile ("Tarnwell").getChildFile ("Sets");
}

juce::File PersonalSetLibrary::fileOf (const juce::String& digest, const juce::String& extension) const
{
    // The digest comes from a stored session: only a digest may name a file in the folder.
    if (digest.length() != 64 || ! digest.containsOnly ("0123456789abcdef"))
        return {};

    return folder.getChildFile (digest + extension);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::findPrepared (const juce::String& digest, const juce::String& name,
                                                                         juce::String* whyNot) const
{
    const auto note = [whyNot] (const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;

        return nullptr;
    };

    const auto file = fileOf (digest, ".prepared");

    if (file == juce::File() || ! file.existsAsFile())
        return note ("has no prepared copy");

    juce::MemoryBlock bytes;

    if (file.getSize() > (juce::int64) PreparedSet::largestSize || ! file.loadFileAsData (bytes))
        return note ("has a prepared copy that cannot be read");

    try
    {
        auto prepared = PreparedSet::decode (static_cast<const unsigned char*> (bytes.getData()), bytes.getSize());

        if (prepared.sourceDigest != digest.toStdString())
            return note ("has a prepared copy of another file");

        if (prepared.builtInDigest != PersonalHeadSet::builtInDigest())
            return note ("was prepared by another version of Tarnwell");

        return PersonalHeadSet::fromPrepared (std::move (prepared), name);
    }
    catch (const std::exception& error)
    {
        return note ("has a prepared copy that cannot be used: " + juce::String::fromUTF8 (error.what()));
    }
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::choose (const juce::File& file) const
{
    const auto name = file.getFileName();
    const auto bytes = readWhole (file, name);

    // A set chosen before reads as it was prepared.
    if (auto known = findPrepared (PersonalHeadSet::digestOf (bytes), name))
        return known;

    return prepareAndKeep (bytes, name);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::prepareAgain (const juce::String& digest, const juce::String& name,
                                                                         const juce::File& whereItWas) const
{
    // Where a file was there but could not be used, that is what the user needs to hear.
    juce::String reason = "cannot be found";

    for (const auto& candidate : { whereItWas, fileOf (digest, ".sofa") })
    {
        if (candidate == juce::File() || ! candidate.existsAsFile())
            continue;

        try
        {
            const auto bytes = readWhole (candidate, name);

            if (PersonalHeadSet::digestOf (bytes) != digest)
                throw std::runtime_error ((candidate.getFullPathName() + " has changed since it was chosen").toStdString());

            return prepareAndKeep (bytes, name);
        }
        catch (const std::exception& error)
        {
            if (reason == "cannot be found")
                reason = "cannot be used: " + juce::String::fromUTF8 (error.what());
        }
    }

    throw std::runtime_error (reason.toStdString());
}

std::shared_ptr<const PersonalHeadSet> PersonalSetLibrary::prepareAndKeep (const juce::MemoryBlock& bytes, const juce::String& name) const
{
    auto prepared = reader->prepare (bytes, name);
    const auto digest = PersonalHeadSet::digestOf (bytes);

    if (prepared.sourceDigest != digest.toStdString() || prepared.builtInDigest != PersonalHeadSet::builtInDigest())
        throw std::runtime_error ((name + " cannot be read: the set reader is of another version").toStdString());

    const auto encoded = prepared.encode();
    auto set = PersonalHeadSet::fromPrepared (std::move (prepared), name);

    // What the folder cannot keep only costs preparing it again next time.
    const auto source = fileOf (digest, ".sofa");
    const auto preparedFile = fileOf (digest, ".prepared");

    if (! folder.createDirectory()
        || (! source.existsAsFile() && ! writeWhole (source, bytes.getData(), bytes.getSize()))
        || ! writeWhole (preparedFile, encoded.data(), encoded.size()))
        juce::Logger::writeToLog ("Tarnwell: could not keep " + name + " in " + folder.getFullPathName());

    return set;
}

} // namespace velnor
