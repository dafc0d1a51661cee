#pragma once

#include "PersonalHeadSet.h"
#include "PreparedStore.h"
#include "SetReader.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velnor
{

/** The listener's sets as the user's data folder keeps them, each under the digest of its SOFA
    file: a copy of the file (<digest>.sofa), so that a session still finds its set after the
    file moved, and the set prepared from it (<digest>.prepared), which is all a session needs
    to render with the set again. The set reader prepares a file once; reading a prepared set
    needs neither libmysofa nor a child process.

    Reading and writing files: not on the audio thread; the reader only where waiting for it
    is fine (not the message thread). */
class PersonalSetLibrary
{
public:
    explicit PersonalSetLibrary (juce::File dataFolder, std::shared_ptr<const SetReader> reader = std::make_shared<SetReader>());

    /** A file the user chose: read, its digest taken, prepared by the reader unless the folder
        holds it prepared already, and kept. Throws std::runtime_error with a message for the
        user that names the file and what is wrong with it. */
    std::shared_ptr<const PersonalHeadSet> choose (const juce::File& file) const;

    /** The set a session names, prepared earlier: read from the folder, no reader. Nothing,
        and why, where the folder holds no prepared set of the digest that this version made. */
    std::shared_ptr<const PersonalHeadSet> findPrepared (const juce::String& digest, const juce::String& name,
                                                         juce::String* whyNot = nullptr) const;

    /** The set a session names, prepared again by the reader from the file where it was, or
        else from the folder's copy, each refused before it is parsed unless it is the file of
        that digest; and kept. Throws std::runtime_error with the reason of the place that came
        nearest (a file that changed since it was chosen, one the reader refused, none found). */
    std::shared_ptr<const PersonalHeadSet> prepareAgain (const juce::String& digest, const juce::String& name,
                                                         const juce::File& whereItWas) const;

    /** The folder's file for a digest, of a kind (".sofa", ".prepared"); none for anything but
        a digest, wherever a stored session points. */
    juce::File fileOf (const juce::String& digest, const juce::String& extension) const { return store.fileOf (digest, extension); }

    const juce::File& getFolder() const noexcept { return store.getFolder(); }
    const SetReader& getReader() const noexcept { return *reader; }

    /** The platform's place for an application's data (on Linux $XDG_DATA_HOME or
        ~/.local/share), in Tarnwell/Sets. */
    static juce::File defaultFolder();

private:
    std::shared_ptr<const PersonalHeadSet> prepareAndKeep (const juce::MemoryBlock& bytes, const juce::String& name) const;

    const PreparedStore store;
    const std::shared_ptr<const SetReader> reader;
};

} // namespace velnor
