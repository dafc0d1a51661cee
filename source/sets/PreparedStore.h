#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace velnor
{

/** A folder of the user's data that keeps what the set reader prepared, each under the digest
    of its source: a copy of the source (<digest><source extension>), so that a session still
    finds it after the original moved, and what was prepared from it (<digest>.prepared), all a
    session needs to play it again. The listener's sets and rooms each have one.

    Reading and writing files: not on the audio thread. */
class PreparedStore
{
public:
    PreparedStore (juce::File folder, juce::String sourceExtension);

    /** The folder's file for a digest, of a kind; none for anything but a digest, wherever a
        stored session points. */
    juce::File fileOf (const juce::String& digest, const juce::String& extension) const;

    /** The prepared bytes kept for a digest; nothing, and why, where there are none. */
    std::optional<juce::MemoryBlock> readPrepared (const juce::String& digest, size_t largestSize, juce::String& whyNot) const;

    /** Keeps a source and what was prepared from it, each written whole or not at all; what
        the folder cannot keep only costs preparing it again next time. */
    void keep (const juce::String& digest, const juce::MemoryBlock& source, const std::vector<unsigned char>& prepared,
               const juce::String& name) const;

    /** The item kept prepared for a digest: decoded (Prepared::decode), checked to be of that
        source and of this version's built-in set, and made by `make`; nothing, and why, where
        the folder holds none that can be used. */
    template <typename Prepared, typename Made>
    Made findPrepared (const juce::String& digest, const std::string& builtInDigest, juce::String* whyNot,
                       const std::function<Made (Prepared)>& make) const
    {
        const auto note = [whyNot] (const juce::String& reason)
        {
            if (whyNot != nullptr)
                *whyNot = reason;

            return Made();
        };

        juce::String reason;
        const auto bytes = readPrepared (digest, Prepared::largestSize, reason);

        if (! bytes.has_value())
            return note (reason);

        try
        {
            auto prepared = Prepared::decode (static_cast<const unsigned char*> (bytes->getData()), bytes->getSize());

            if (prepared.sourceDigest != digest.toStdString())
                return note ("has a prepared copy of another source");

            if (prepared.builtInDigest != builtInDigest)
                return note ("was prepared by another version of Tarnwell");

            return make (std::move (prepared));
        }
        catch (const std::exception& error)
        {
            return note ("has a prepared copy that cannot be used: " + juce::String::fromUTF8 (error.what()));
        }
    }

    /** What the set reader prepares from a source's bytes (`prepare`), checked to be of that
        source and of this version's built-in set, made into an item and kept with its source.
        Throws what prepare and make throw, and std::runtime_error for a reader of another
        version. */
    template <typename Prepared, typename Made>
    Made prepareAndKeep (const juce::MemoryBlock& bytes, const juce::String& name, const std::string& builtInDigest,
                         const std::function<Prepared (const juce::MemoryBlock&)>& prepare,
                         const std::function<Made (Prepared)>& make) const
    {
        auto prepared = prepare (bytes);
        const auto digest = digestOf (bytes);

        if (prepared.sourceDigest != digest.toStdString() || prepared.builtInDigest != builtInDigest)
            throw std::runtime_error ((name + " cannot be read: the set reader is of another version").toStdString());

        const auto encoded = prepared.encode();
        auto made = make (std::move (prepared));
        keep (digest, bytes, encoded, name);
        return made;
    }

    /** Prepares a source again from where it was, or else from the folder's copy, each refused
        before it is prepared unless its bytes have the digest. Throws std::runtime_error with the
        reason of the place that came nearest (a source that changed since it was chosen, one
        that could not be prepared, none found). readOriginal reads where the source was. */
    template <typename Made>
    Made prepareAgain (const juce::String& digest, const juce::String& name, const juce::File& whereItWas,
                       const std::function<juce::MemoryBlock (const juce::File&)>& readOriginal,
                       const std::function<Made (const juce::MemoryBlock&)>& prepare) const
    {
        // Where a source was there but could not be used, that is what the user needs to hear.
        juce::String reason = "cannot be found";
        const auto copy = fileOf (digest, sourceExtension);

        for (const auto& candidate : { whereItWas, copy })
        {
            if (candidate == juce::File() || ! candidate.exists())
                continue;

            try
            {
                const auto bytes = candidate == copy ? readWhole (candidate, name) : readOriginal (candidate);

                if (digestOf (bytes) != digest)
                    throw std::runtime_error ((candidate.getFullPathName() + " has changed since it was chosen").toStdString());

                return prepare (bytes);
            }
            catch (const std::exception& error)
            {
                if (reason == "cannot be found")
                    reason = "cannot be used: " + juce::String::fromUTF8 (error.what());
            }
        }

        throw std::runtime_error (reason.toStdString());
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** A file's bytes; throws std::runtime_error that names it where it is missing, unreadable
        or larger than any source the reader takes. */
    static juce::MemoryBlock readWhole (const juce::File& file, const juce::String& name);

    static juce::String digestOf (const juce::MemoryBlock& bytes);

    /** The platform's place for an application's data (on Linux $XDG_DATA_HOME or
        ~/.local/share), in Tarnwell/<kind>. */
    static juce::File defaultFolder (const juce::String& kind);

    static constexpr juce::int64 largestSource = (juce::int64) 1 << 30;

private:
    const juce::File folder;
    const juce::String sourceExtension;
};

} // namespace velnor
