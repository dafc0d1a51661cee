#pragma once

#include "OwnRoom.h"
#include "PreparedStore.h"
#include "SetReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velnor
{

/** The listener's own rooms as the user's data folder keeps them, each under the digest of its
    source (PreparedStore): a SOFA file's bytes, or a folder's WAV files gathered as one block
    (RoomBundle), kept as <digest>.room, and the room prepared from it, <digest>.prepared. The set
    reader prepares a source once; reading a prepared room needs no child process.

    Reading and writing files: not on the audio thread; the reader only where waiting for it
    is fine (not the message thread). */
class OwnRoomLibrary
{
public:
    explicit OwnRoomLibrary (juce::File dataFolder, std::shared_ptr<const SetReader> reader = std::make_shared<SetReader>());

    /** A SOFA file or a folder of WAV files the user chose: read, its digest taken, prepared by
        the reader unless the folder holds it prepared already, and kept. Throws
        std::runtime_error with a message for the user that names the source and what is wrong
        with it. */
    std::shared_ptr<const OwnRoom> choose (const juce::File& fileOrFolder) const;

    /** The room a session names, prepared earlier: read from the folder, no reader. Nothing,
        and why, where the folder holds no prepared room of the digest that this version made. */
    std::shared_ptr<const OwnRoom> findPrepared (const juce::String& digest, const juce::String& name,
                                                 juce::String* whyNot = nullptr) const;

    /** The room a session names, prepared again by the reader from where its source was, or
        else from the folder's copy, and kept; throws as PreparedStore::prepareAgain does. */
    std::shared_ptr<const OwnRoom> prepareAgain (const juce::String& digest, const juce::String& name,
                                                 const juce::File& whereItWas) const;

    /** What the reader is given for a source: a file's bytes, or a folder's WAV files gathered
        as a RoomBundle. Throws std::runtime_error where there is nothing to read. */
    static juce::MemoryBlock sourceBytesOf (const juce::File& fileOrFolder);

    juce::File fileOf (const juce::String& digest, const juce::String& extension) const { return store.fileOf (digest, extension); }
    const SetReader& getReader() const noexcept { return *reader; }

    /** Tarnwell/Rooms in the platform's place for an application's data. */
    static juce::File defaultFolder();

    static constexpr juce::int64 largestWavFile = (juce::int64) 1 << 28;

private:
    std::shared_ptr<const OwnRoom> prepareAndKeep (const juce::MemoryBlock& bytes, const juce::String& name) const;

    const PreparedStore store;
    const std::shared_ptr<const SetReader> reader;
};

} // namespace velnor
