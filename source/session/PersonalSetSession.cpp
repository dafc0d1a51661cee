#include "PersonalSetSession.h"

#include "ConfigProperties.h"
#include "SharedApplicationState.h"

#include <utility>

namespace velnor
{

PersonalSetSession::PersonalSetSession (juce::ValueTree config, std::shared_ptr<const PersonalSetLibrary> setLibrary,
                                        SharedApplicationState* sharedState)
    : configState (std::move (config)),
      library (std::move (setLibrary)),
      shared (sharedState)
{
    configState.addListener (this);
    followStoredSet();
}

PersonalSetSession::~PersonalSetSession()
{
    configState.removeListener (this);
    cancelPendingUpdate();

    if (loader != nullptr)
        loader->removeAllJobs (true, 30000);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetSession::getSet() const
{
    const std::lock_guard<std::mutex> lock (setLock);
    return current;
}

//==============================================================================
void PersonalSetSession::load (const juce::String& what, std::function<std::shared_ptr<const PersonalHeadSet>()> job,
                               std::function<void (std::shared_ptr<const PersonalHeadSet>, const juce::String&)> done)
{
    const auto jobNumber = ++latestJob;
    ++loadsUnderWay;
    activity = what;

    if (loader == nullptr)
        loader = std::make_unique<juce::ThreadPool> (1);

    loader->addJob ([job = std::move (job), done = std::move (done), jobNumber, weakThis = juce::WeakReference<PersonalSetSession> (this)]
    {
        std::shared_ptr<const PersonalHeadSet> set;
        juce::String error;

        try
        {
            set = job();
        }
        catch (const std::bad_alloc&)
        {
            error = "is too large to load";
        }
        catch (const std::exception& e)
        {
            error = juce::String::fromUTF8 (e.what());
        }

        juce::MessageManager::callAsync ([weakThis, set, error, jobNumber, done]
        {
            auto* session = weakThis.get();

            if (session == nullptr)
                return;

            --session->loadsUnderWay;

            // A later job overrides this one, whichever finishes first.
            if (jobNumber == session->latestJob)
                done (set, error);
        });
    });
}

void PersonalSetSession::choose (const juce::File& file)
{
    isPreparationWanted = false;
    report ({});
    load (juce::CharPointer_UTF8 ("Reading the set\xe2\x80\xa6"), [library = library, file] { return library->choose (file); },
          [this, file] (std::shared_ptr<const PersonalHeadSet> set, const juce::String& error)
          {
              if (set == nullptr)
                  report (error);
              else
                  adopt (shareAs (std::move (set)), file);
          });
}

void PersonalSetSession::useBuiltIn()
{
    ++latestJob;
    isPreparationWanted = false;
    problem.clear();
    configState.removeProperty (ConfigProperties::personalSetName, nullptr);
    configState.removeProperty (ConfigProperties::personalSetDigest, nullptr);
    configState.removeProperty (ConfigProperties::personalSetPath, nullptr);
    followStoredSet();
}

void PersonalSetSession::adopt (std::shared_ptr<const PersonalHeadSet> set, const juce::File& file)
{
    {
        const juce::ScopedValueSetter<bool> storing (isStoring, true);
        configState.setProperty (ConfigProperties::personalSetName, set->getName(), nullptr);
        configState.setProperty (ConfigProperties::personalSetDigest, set->getDigest(), nullptr);
        configState.setProperty (ConfigProperties::personalSetPath, file.getFullPathName(), nullptr);
    }

    problem.clear();
    setCurrent (std::move (set));
}

//==============================================================================
void PersonalSetSession::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (! isStoring && (property == ConfigProperties::personalSetDigest || property == ConfigProperties::personalSetPath))
        followStoredSet();
}

void PersonalSetSession::followStoredSet()
{
    const auto digest = configState.getProperty (ConfigProperties::personalSetDigest).toString();

    if (digest.isEmpty())
    {
        isPreparationWanted = false;
        problem.clear();
        setCurrent (nullptr);
        return;
    }

    if (const auto set = getSet(); set != nullptr && set->getDigest() == digest)
    {
        isPreparationWanted = false;
        problem.clear();
        return;
    }

    // A restored session renders with its set from its first block: read here, not later.
    juce::String whyNot;

    if (auto set = findPrepared (configState, &whyNot))
    {
        ++latestJob;
        isPreparationWanted = false;
        problem.clear();
        setCurrent (std::move (set));
        return;
    }

    // Prepared again off this thread, once the rest of the restore has arrived; the built-in
    // set plays meanwhile.
    const auto stored = configState.getProperty (ConfigProperties::personalSetName).toString();
    activity = "Preparing the head-related set \"" + (stored.isNotEmpty() ? stored : digest.substring (0, 12))
               + "\" of this session (it " + whyNot + juce::String (juce::CharPointer_UTF8 (")\xe2\x80\xa6"));
    ++latestJob;
    setCurrent (nullptr);
    report ({});
    isPreparationWanted = true;
    triggerAsyncUpdate();
}

void PersonalSetSession::handleAsyncUpdate()
{
    if (! std::exchange (isPreparationWanted, false))
        return;

    const auto digest = configState.getProperty (ConfigProperties::personalSetDigest).toString();
    const auto stored = configState.getProperty (ConfigProperties::personalSetName).toString();
    const auto name = stored.isNotEmpty() ? stored : digest.substring (0, 12);
    const auto path = configState.getProperty (ConfigProperties::personalSetPath).toString();
    const auto whereItWas = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (digest.isEmpty() || getSet() != nullptr)
        return;

    load (activity, [library = library, digest, name, whereItWas] { return library->prepareAgain (digest, name, whereItWas); },
          [this, digest, name] (std::shared_ptr<const PersonalHeadSet> set, const juce::String& error)
          {
              if (configState.getProperty (ConfigProperties::personalSetDigest).toString() != digest)
                  return;

              if (set == nullptr)
              {
                  report ("The head-related set \"" + name + "\" of this session " + error + "; the built-in set plays.");
                  return;
              }

              problem.clear();
              setCurrent (shareAs (std::move (set)));
          });
}

bool PersonalSetSession::preset (const juce::ValueTree& stored)
{
    if (! stored.isValid())
        return false;

    const auto digest = stored.getProperty (ConfigProperties::personalSetDigest).toString();

    if (const auto set = getSet(); set != nullptr && set->getDigest() == digest)
        return false;

    return setCurrent (digest.isEmpty() ? nullptr : findPrepared (stored), false);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetSession::findPrepared (const juce::ValueTree& config, juce::String* whyNot) const
{
    const auto digest = config.getProperty (ConfigProperties::personalSetDigest).toString();
    const auto name = config.getProperty (ConfigProperties::personalSetName).toString();

    if (digest.isEmpty())
        return nullptr;

    if (shared != nullptr)
        if (auto set = shared->findSet (digest, name))
            return set;

    return shareAs (library->findPrepared (digest, name, whyNot));
}

std::shared_ptr<const PersonalHeadSet> PersonalSetSession::shareAs (std::shared_ptr<const PersonalHeadSet> set) const
{
    return shared != nullptr && set != nullptr ? shared->shareSet (std::move (set)) : set;
}

bool PersonalSetSession::setCurrent (std::shared_ptr<const PersonalHeadSet> set, bool notify)
{
    {
        const std::lock_guard<std::mutex> lock (setLock);

        if (current == set)
            return false;

        current = std::move (set);
    }

    if (notify && onSetChanged != nullptr)
        onSetChanged();

    return true;
}

} // namespace velnor
