#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace velnor
{

/** Which prepared file of the listener's own the session plays (a head-related set, a room),
    kept in the session's configuration tree (name, digest and where the source was) and found
    again when the session opens.

    - A source the user chooses is read and prepared on a thread of its own, by the set reader;
      once it is ready it becomes the session's, and the user's data folder keeps it under its
      digest, prepared, with a copy of its source.
    - A restored session reads its prepared copy at once, before the chain is rebuilt, without
      the reader; instances that use the same one share one copy. Where the prepared copy is
      missing, or was made by another version, the reader prepares it again off the message
      thread from where the source was or from the copy, while the built-in one plays and the
      panel says so; one found in neither place leaves the built-in one playing, and says which
      is missing and why.
    - A source that cannot be used leaves the one before in use, and says why.

    The message thread's, but for getCurrent and preset, which may be called on any thread. */
template <typename Item>
class PreparedChoiceSession : private juce::ValueTree::Listener,
                              private juce::AsyncUpdater
{
public:
    using ItemPointer = std::shared_ptr<const Item>;

    /** How items are made and found (on the loader's thread, but findPrepared on any). */
    struct Library
    {
        std::function<ItemPointer (const juce::File& source)> choose;
        std::function<ItemPointer (const juce::String& digest, const juce::String& name, juce::String* whyNot)> findPrepared;
        std::function<ItemPointer (const juce::String& digest, const juce::String& name, const juce::File& whereItWas)> prepareAgain;
    };

    /** How instances of the process share the items they read; empty for none. Any thread. */
    struct Sharing
    {
        std::function<ItemPointer (const juce::String& digest, const juce::String& name)> find;
        std::function<ItemPointer (ItemPointer)> share;
    };

    /** The configuration's properties, and what messages call the item. */
    struct Words
    {
        juce::Identifier nameProperty, digestProperty, pathProperty;
        juce::String item;           // "head-related set"
        juce::String builtInPlays;   // "the built-in set plays"
        juce::String reading;        // "Reading the set…"
    };

    PreparedChoiceSession (juce::ValueTree configState, Library library, Sharing sharing, Words words);

    /** A Library of any class with choose, findPrepared and prepareAgain. */
    template <typename ItemLibrary>
    static Library libraryOf (std::shared_ptr<const ItemLibrary> itemLibrary)
    {
        return { [itemLibrary] (const juce::File& source) { return itemLibrary->choose (source); },
                 [itemLibrary] (const juce::String& digest, const juce::String& name, juce::String* whyNot)
                 { return itemLibrary->findPrepared (digest, name, whyNot); },
                 [itemLibrary] (const juce::String& digest, const juce::String& name, const juce::File& whereItWas)
                 { return itemLibrary->prepareAgain (digest, name, whereItWas); } };
    }

    /** Sharing through any class with find and share (SharedCopies); none without one. */
    template <typename Copies>
    static Sharing sharingOf (Copies* copies)
    {
        if (copies == nullptr)
            return {};

        return { [copies] (const juce::String& digest, const juce::String& name) { return copies->find (digest, name); },
                 [copies] (ItemPointer item) { return copies->share (std::move (item)); } };
    }
    ~PreparedChoiceSession() override;

    /** The item to play; nullptr for the built-in one. Any thread. */
    ItemPointer getCurrent() const;

    /** Any thread, without touching the session's tree: reads the prepared item a stored
        configuration names (never the reader), so that chains built before the message thread
        restores the rest hear it. Returns whether the item in use changed; onChanged is not
        called. A stored state without a configuration changes nothing. */
    bool preset (const juce::ValueTree& storedConfiguration);

    /** Starts reading a source; the item changes once it has been read and prepared. */
    void choose (const juce::File& source);

    /** Back to the built-in one. */
    void useBuiltIn();

    bool isLoading() const noexcept { return loadsUnderWay > 0 || isPreparationWanted; }

    /** What is under way while loading, for the editor. */
    const juce::String& getActivity() const noexcept { return activity; }

    /** Why the last source chosen could not be used, or which item the session could not find
        and why; empty when all went well. */
    const juce::String& getProblem() const noexcept { return problem; }

    /** Called on the message thread whenever the item in use changes. */
    std::function<void()> onChanged;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void followStored();

    /** Prepares the stored item again, once all of a restore's properties have arrived. */
    void handleAsyncUpdate() override;
    void adopt (ItemPointer item, const juce::File& source);

    /** The item a configuration names, from the instances' shared ones or the library's
        prepared copy: never the reader. Nothing, and why, where neither has it. */
    ItemPointer findPrepared (const juce::ValueTree& config, juce::String* whyNot = nullptr) const;

    /** Runs a job that makes an item on the loader's thread, then, on the message thread,
        hands it to `done` (nullptr and the reason when it failed) unless a later job
        superseded it. */
    void load (const juce::String& what, std::function<ItemPointer()> job, std::function<void (ItemPointer, const juce::String&)> done);

    /** Returns whether the item changed. */
    bool setCurrent (ItemPointer item, bool notify = true);
    ItemPointer shareAs (ItemPointer item) const;

    juce::ValueTree configState;
    const Library library;
    const Sharing sharing;
    const Words words;

    std::unique_ptr<juce::ThreadPool> loader;  // made on the first job: most sessions never need it
    mutable std::mutex itemLock;
    ItemPointer current;

    juce::String problem, activity;
    int loadsUnderWay = 0, latestJob = 0;
    bool isStoring = false, isPreparationWanted = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PreparedChoiceSession)
    JUCE_DECLARE_NON_COPYABLE (PreparedChoiceSession)
};

} // namespace velnor
