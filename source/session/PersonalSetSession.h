#pragma once

#include "sets/PersonalSetLibrary.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

namespace velnor
{

class SharedApplicationState;

/** Which head-related set the session renders with, kept in the session's configuration
    tree (file name, digest and where the file was) and found again when the session opens.

    - A set the user chooses is read and prepared on a thread of its own, by the set reader
      (PersonalSetLibrary); once it is ready it becomes the session's, and the user's data
      folder keeps it under its digest, prepared, with a copy of its file.
    - A restored session reads its prepared set at once, before the chain is rebuilt, without
      the reader; instances that use the same set share one copy. Where the prepared set is
      missing, or was made by another version, the reader prepares it again off the message
      thread from where the file was or from the copy, while the built-in set plays and the
      panel says so; a set found in neither place leaves the built-in set playing, and says
      which set is missing and why.
    - A file that cannot be used leaves the set before in use, and says why.

    The message thread's, but for getSet and preset, which may be called on any thread. */
class PersonalSetSession final : private juce::ValueTree::Listener,
                                 private juce::AsyncUpdater
{
public:
    /** shared: where instances of the process share the sets they read; none, and each keeps
        its own. */
    PersonalSetSession (juce::ValueTree configState, std::shared_ptr<const PersonalSetLibrary> library,
                        SharedApplicationState* shared = nullptr);
    ~PersonalSetSession() override;

    /** The set to render with; nullptr for the built-in one. Any thread. */
    std::shared_ptr<const PersonalHeadSet> getSet() const;

    /** Any thread, without touching the session's tree: reads the prepared set a stored
        configuration names (never the reader), so that chains built before the message thread
        restores the rest hear it. Returns whether the set in use changed; onSetChanged is not
        called. A stored state without a configuration changes nothing. */
    bool preset (const juce::ValueTree& storedConfiguration);

    /** Starts reading a file; the set changes once it has been read and prepared. */
    void choose (const juce::File& file);

    /** Back to the built-in set. */
    void useBuiltIn();

    bool isLoading() const noexcept { return loadsUnderWay > 0 || isPreparationWanted; }

    /** What is under way while loading, for the editor. */
    const juce::String& getActivity() const noexcept { return activity; }

    /** Why the last file chosen could not be used, or which set the session could not find and
        why; empty when all went well. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** Called on the message thread whenever the set in use changes. */
    std::function<void()> onSetChanged;

    const PersonalSetLibrary& getLibrary() const noexcept { return *library; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void followStoredSet();

    /** Prepares the stored set again, once all of a restore's properties have arrived. */
    void handleAsyncUpdate() override;
    void adopt (std::shared_ptr<const PersonalHeadSet> set, const juce::File& file);

    /** The set a configuration names, from the instances' shared sets or the library's
        prepared copy: never the reader. Nothing, and why, where neither has it. */
    std::shared_ptr<const PersonalHeadSet> findPrepared (const juce::ValueTree& config, juce::String* whyNot = nullptr) const;

    /** Runs a job that makes a set on the loader's thread, then, on the message thread, hands
        it to `done` (nullptr and the reason when it failed) unless a later job superseded it. */
    void load (const juce::String& what, std::function<std::shared_ptr<const PersonalHeadSet>()> job,
               std::function<void (std::shared_ptr<const PersonalHeadSet>, const juce::String&)> done);

    /** Returns whether the set changed. */
    bool setCurrent (std::shared_ptr<const PersonalHeadSet> set, bool notify = true);
    void report (const juce::String& newProblem) { problem = newProblem; }
    std::shared_ptr<const PersonalHeadSet> shareAs (std::shared_ptr<const PersonalHeadSet> set) const;

    juce::ValueTree configState;
    const std::shared_ptr<const PersonalSetLibrary> library;
    SharedApplicationState* const shared;

    std::unique_ptr<juce::ThreadPool> loader;  // made on the first job: most sessions never need it
    mutable std::mutex setLock;
    std::shared_ptr<const PersonalHeadSet> current;

    juce::String problem, activity;
    int loadsUnderWay = 0, latestJob = 0;
    bool isStoring = false, isPreparationWanted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PersonalSetSession)
    JUCE_DECLARE_NON_COPYABLE (PersonalSetSession)
};

} // namespace velnor
