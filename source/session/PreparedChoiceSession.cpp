#include "PreparedChoiceSession.h"

#include "sets/OwnRoom.h"
#include "sets/PersonalHeadSet.h"

#include <utility>

namespace velnor
{

template <typename Item>
PreparedChoiceSession<Item>::PreparedChoiceSession (juce::ValueTree config, Library itemLibrary, Sharing itemSharing, Words itemWords)
    : configState (std::move (config)),
      library (std::move (itemLibrary)),
      sharing (std::move (itemSharing)),
      words (std::move (itemWords))
{
    configState.addListener (this);
    followStored();
}

template <typename Item>
PreparedChoiceSession<Item>::~PreparedChoiceSession()
{
    configState.removeListener (this);
    cancelPendingUpdate();

    if (loader != nullptr)
        loader->removeAllJobs (true, 30000);
}

template <typename Item>
typename PreparedChoiceSession<Item>::ItemPointer PreparedChoiceSession<Item>::getCurrent() const
{
    const std::lock_guard<std::mutex> lock (itemLock);
    return current;
}

//==============================================================================
template <typename Item>
void PreparedChoiceSession<Item>::load (const juce::String& what, std::function<ItemPointer()> job,
                                        std::function<void (ItemPointer, const juce::String&)> done)
{
    const auto jobNumber = ++latestJob;
    ++loadsUnderWay;
    activity = what;

    if (loader == nullptr)
        loader = std::make_unique<juce::ThreadPool> (1);

    loader->addJob ([job = std::move (job), done = std::move (done), jobNumber, weakThis = juce::WeakReference<PreparedChoiceSession> (this)]
    {
        ItemPointer item;
        juce::String error;

        try
        {
            item = job();
        }
        catch (const std::bad_alloc&)
        {
            error = "is too large to load";
        }
        catch (const std::exception& e)
        {
            error = juce::String::fromUTF8 (e.what());
        }

        juce::MessageManager::callAsync ([weakThis, item, error, jobNumber, done]
        {
            auto* session = weakThis.get();

            if (session == nullptr)
                return;

            --session->loadsUnderWay;

            // A later job overrides this one, whichever finishes first.
            if (jobNumber == session->latestJob)
                done (item, error);
        });
    });
}

template <typename Item>
void PreparedChoiceSession<Item>::choose (const juce::File& source)
{
    isPreparationWanted = false;
    problem.clear();
    load (words.reading, [choose = library.choose, source] { return choose (source); },
          [this, source] (ItemPointer item, const juce::String& error)
          {
              if (item == nullptr)
                  problem = error;
              else
                  adopt (shareAs (std::move (item)), source);
          });
}

template <typename Item>
void PreparedChoiceSession<Item>::useBuiltIn()
{
    ++latestJob;
    isPreparationWanted = false;
    problem.clear();
    configState.removeProperty (words.nameProperty, nullptr);
    configState.removeProperty (words.digestProperty, nullptr);
    configState.removeProperty (words.pathProperty, nullptr);
    followStored();
}

template <typename Item>
void PreparedChoiceSession<Item>::adopt (ItemPointer item, const juce::File& source)
{
    {
        const juce::ScopedValueSetter<bool> storing (isStoring, true);
        configState.setProperty (words.nameProperty, item->getName(), nullptr);
        configState.setProperty (words.digestProperty, item->getDigest(), nullptr);
        configState.setProperty (words.pathProperty, source.getFullPathName(), nullptr);
    }

    problem.clear();
    setCurrent (std::move (item));
}

//==============================================================================
template <typename Item>
void PreparedChoiceSession<Item>::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (! isStoring && (property == words.digestProperty || property == words.pathProperty))
        followStored();
}

template <typename Item>
void PreparedChoiceSession<Item>::followStored()
{
    const auto digest = configState.getProperty (words.digestProperty).toString();

    if (digest.isEmpty())
    {
        isPreparationWanted = false;
        problem.clear();
        setCurrent (nullptr);
        return;
    }

    if (const auto item = getCurrent(); item != nullptr && item->getDigest() == digest)
    {
        isPreparationWanted = false;
        problem.clear();
        return;
    }

    // A restored session plays its item from its first block: read here, not later.
    juce::String whyNot;

    if (auto item = findPrepared (configState, &whyNot))
    {
        ++latestJob;
        isPreparationWanted = false;
        problem.clear();
        setCurrent (std::move (item));
        return;
    }

    // Prepared again off this thread, once the rest of the restore has arrived; the built-in
    // one plays meanwhile.
    const auto stored = configState.getProperty (words.nameProperty).toString();
    activity = "Preparing the " + words.item + " \"" + (stored.isNotEmpty() ? stored : digest.substring (0, 12))
               + "\" of this session (it " + whyNot + juce::String (juce::CharPointer_UTF8 (")\xe2\x80\xa6"));
    ++latestJob;
    setCurrent (nullptr);
    problem.clear();
    isPreparationWanted = true;
    triggerAsyncUpdate();
}

template <typename Item>
void PreparedChoiceSession<Item>::handleAsyncUpdate()
{
    if (! std::exchange (isPreparationWanted, false))
        return;

    const auto digest = configState.getProperty (words.digestProperty).toString();
    const auto stored = configState.getProperty (words.nameProperty).toString();
    const auto name = stored.isNotEmpty() ? stored : digest.substring (0, 12);
    const auto path = configState.getProperty (words.pathProperty).toString();
    const auto whereItWas = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (digest.isEmpty() || getCurrent() != nullptr)
        return;

    load (activity, [prepareAgain = library.prepareAgain, digest, name, whereItWas] { return prepareAgain (digest, name, whereItWas); },
          [this, digest, name] (ItemPointer item, const juce::String& error)
          {
              if (configState.getProperty (words.digestProperty).toString() != digest)
                  return;

              if (item == nullptr)
              {
                  problem = "The " + words.item + " \"" + name + "\" of this session " + error + "; " + words.builtInPlays + ".";
                  return;
              }

              problem.clear();
              setCurrent (shareAs (std::move (item)));
          });
}

template <typename Item>
bool PreparedChoiceSession<Item>::preset (const juce::ValueTree& stored)
{
    if (! stored.isValid())
        return false;

    const auto digest = stored.getProperty (words.digestProperty).toString();

    if (const auto item = getCurrent(); item != nullptr && item->getDigest() == digest)
        return false;

    return setCurrent (digest.isEmpty() ? nullptr : findPrepared (stored), false);
}

template <typename Item>
typename PreparedChoiceSession<Item>::ItemPointer PreparedChoiceSession<Item>::findPrepared (const juce::ValueTree& config,
                                                                                              juce::String* whyNot) const
{
    const auto digest = config.getProperty (words.digestProperty).toString();
    const auto name = config.getProperty (words.nameProperty).toString();

    if (digest.isEmpty())
        return nullptr;

    if (sharing.find != nullptr)
        if (auto item = sharing.find (digest, name))
            return item;

    return shareAs (library.findPrepared (digest, name, whyNot));
}

template <typename Item>
typename PreparedChoiceSession<Item>::ItemPointer PreparedChoiceSession<Item>::shareAs (ItemPointer item) const
{
    return sharing.share != nullptr && item != nullptr ? sharing.share (std::move (item)) : item;
}

template <typename Item>
bool PreparedChoiceSession<Item>::setCurrent (ItemPointer item, bool notify)
{
    {
        const std::lock_guard<std::mutex> lock (itemLock);

        if (current == item)
            return false;

        current = std::move (item);
    }

    if (notify && onChanged != nullptr)
        onChanged();

    return true;
}

template class PreparedChoiceSession<PersonalHeadSet>;
template class PreparedChoiceSession<OwnRoom>;

} // namespace velnor
