#pragma once

#include "PersonalHeadSet.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

namespace velnor
{

/** Which head-related set the session renders with, kept in the session's configuration
    tree (file name, digest and where the file was) and found again when the session opens.

    - A set the user chooses is read on a thread of its own; once it is ready it becomes the
      session's, and a copy goes into the user's data folder under its digest, so that the
      session still finds it after the original file moves or is gone.
    - A restored session reads its set at once, before the chain is rebuilt, from where the file
      was or else from the copy; a set found in neither place leaves the built-in set playing,
      and says which set is missing.
    - A file that cannot be used leaves the set before in use, and says why.

    The message thread's, but for getSet, which a chain being built reads on any thread. */
class PersonalSetSession final : private juce::ValueTree::Listener
{
public:
    /** dataFolder: where copies of chosen sets are kept. */
    PersonalSetSession (juce::ValueTree configState, juce::File dataFolder);
    ~PersonalSetSession() override;

    /** The set to render with; nullptr for the built-in one. Any thread. */
    std::shared_ptr<const PersonalHeadSet> getSet() const;

    /** Any thread, without touching the session's tree: reads the set a stored configuration
        names, so that chains built before the message thread restores the rest hear it.
        Returns whether the set in use changed; onSetChanged is not called. A stored state
        without a configuration changes nothing. */
    bool preset (const juce::ValueTree& storedConfiguration);

    /** Starts reading a file; the set changes once it has been read and matched. */
    void choose (const juce::File& file);

    /** Back to the built-in set. */
    void useBuiltIn();

    bool isLoading() const noexcept { return loadsUnderWay > 0; }

    /** Why the last file chosen could not be used, or which set the session could not find;
        empty when all went well. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** Called on the message thread whenever the set in use changes. */
    std::function<void()> onSetChanged;

    /** Where a user's copies of their sets are kept: the platform's place for an application's
        data (on Linux $XDG_DATA_HOME or ~/.local/share), in Tarnwell/Sets. */
    static juce::File defaultDataFolder();

    /** The file a set of this digest is copied to; none for anything but a digest. */
    juce::File copyOf (const juce::String& digest) const;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void followStoredSet();
    void adopt (std::shared_ptr<const PersonalHeadSet> set, const juce::File& file);

    /** The set a configuration names, from where its file was or else from the copy; nullptr,
        and why, when neither holds a readable file of its digest. */
    std::shared_ptr<const PersonalHeadSet> find (const juce::ValueTree& config, juce::String* whyNot = nullptr) const;

    /** Returns whether the set changed. */
    bool setCurrent (std::shared_ptr<const PersonalHeadSet> set, bool notify = true);
    void report (const juce::String& newProblem);

    juce::ValueTree configState;
    const juce::File dataFolder;

    std::unique_ptr<juce::ThreadPool> loader;  // made on the first choice: most sessions never need it
    mutable std::mutex setLock;
    std::shared_ptr<const PersonalHeadSet> current;

    juce::String problem;
    int loadsUnderWay = 0, latestChoice = 0;
    bool isStoring = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PersonalSetSession)
    JUCE_DECLARE_NON_COPYABLE (PersonalSetSession)
};

} // namespace velnor
