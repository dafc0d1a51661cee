#include "OwnRoomLibrary.h"

#include "PersonalHeadSet.h"
#include "RoomBundle.h"

#include <stdexcept>

namespace velnor
{

OwnRoomLibrary::OwnRoomLibrary (juce::File dataFolder, std::shared_ptr<const SetReader> setReader)
    : store (std::move (dataFolder), ".room"), reader (std::move (setReader))
{
}

juce::File OwnRoomLibrary::defaultFolder()
{
    return PreparedStore::defaultFolder ("Rooms");
}

juce::MemoryBlock OwnRoomLibrary::sourceBytesOf (const juce::File& source)
{
    if (! source.isDirectory())
        return PreparedStore::readWhole (source, source.getFileName());

    // The folder's WAV files, and nothing else of it, by name: the reader sees what the user
    // named, and the digest is the files', wherever the folder lies.
    RoomBundle bundle;
    juce::int64 total = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (! file.getFileExtension().equalsIgnoreCase (".wav"))
            continue;

        if (bundle.files.size() >= RoomBundle::mostFiles)
            throw std::runtime_error ((source.getFileName() + " holds too many WAV files").toStdString());

        if (file.getSize() > largestWavFile)
            throw std::runtime_error ((file.getFileName() + " is too large to be a room's response").toStdString());

        total += file.getSize();

        if (total > PreparedStore::largestSource)
            throw std::runtime_error ((source.getFileName() + " is too large to load").toStdString());

        const auto bytes = PreparedStore::readWhole (file, file.getFileName());
        auto& entryInBundle = bundle.files.emplace_back();
        entryInBundle.name = file.getFileName().toStdString();
        entryInBundle.bytes.assign (static_cast<const unsigned char*> (bytes.getData()),
                                    static_cast<const unsigned char*> (bytes.getData()) + bytes.getSize());
    }

    if (bundle.files.empty())
        throw std::runtime_error ((source.getFileName() + " holds no WAV files: a room is one stereo WAV file per loudspeaker, "
                                   "named by its label (L30.wav) or its direction (az+030_el+00.wav)").toStdString());

    const auto encoded = bundle.encode();
    return { encoded.data(), encoded.size() };
}

std::shared_ptr<const OwnRoom> OwnRoomLibrary::findPrepared (const juce::String& digest, const juce::String& name, juce::String* whyNot) const
{
    using Room = std::shared_ptr<const OwnRoom>;
    return store.findPrepared<PreparedRoom, Room> (digest, PersonalHeadSet::builtInDigest(), whyNot,
                                                   [&name] (PreparedRoom prepared) { return OwnRoom::fromPrepared (std::move (prepared), name); });
}

std::shared_ptr<const OwnRoom> OwnRoomLibrary::choose (const juce::File& source) const
{
    const auto name = source.getFileName();
    const auto bytes = sourceBytesOf (source);

    // A room chosen before reads as it was prepared.
    if (auto known = findPrepared (OwnRoom::digestOf (bytes), name))
        return known;

    return prepareAndKeep (bytes, name);
}

std::shared_ptr<const OwnRoom> OwnRoomLibrary::prepareAgain (const juce::String& digest, const juce::String& name,
                                                             const juce::File& whereItWas) const
{
    using Room = std::shared_ptr<const OwnRoom>;
    return store.prepareAgain<Room> (digest, name, whereItWas, sourceBytesOf,
                                     [this, &name] (const juce::MemoryBlock& bytes) { return prepareAndKeep (bytes, name); });
}

std::shared_ptr<const OwnRoom> OwnRoomLibrary::prepareAndKeep (const juce::MemoryBlock& bytes, const juce::String& name) const
{
    using Room = std::shared_ptr<const OwnRoom>;
    return store.prepareAndKeep<PreparedRoom, Room> (bytes, name, PersonalHeadSet::builtInDigest(),
                                                     [this, &name] (const juce::MemoryBlock& source) { return reader->prepareRoom (source, name); },
                                                     [&name] (PreparedRoom prepared) { return OwnRoom::fromPrepared (std::move (prepared), name); });
}

} // namespace velnor
