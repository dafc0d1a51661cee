#include "PersonalSetSession.h"

#include "core/ConfigProperties.h"

namespace velnor
{

PersonalSetSession::PersonalSetSession (juce::ValueTree config, juce::File folder)
    : configState (std::move (config)),
      dataFolder (std::move (folder))
{
    configState.addListener (this);
    followStoredSet();
}

PersonalSetSession::~PersonalSetSession()
{
    configState.removeListener (this);

    if (loader != nullptr)
        loader->removeAllJobs (true, 30000);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetSession::getSet() const
{
    const std::lock_guard<std::mutex> lock (setLock);
    return current;
}

juce::File PersonalSetSession::defaultDataFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.local/share");
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
    return base.getChildFile ("Tarnwell").getChildFile ("Sets");
}

juce::File PersonalSetSession::copyOf (const juce::String& digest) const
{
    // The digest comes from a stored session: only a digest may name a file in the folder.
    if (digest.length() != 64 || ! digest.containsOnly ("0123456789abcdef"))
        return {};

    return dataFolder.getChildFile (digest + ".sofa");
}

//==============================================================================
void PersonalSetSession::choose (const juce::File& file)
{
    const auto choice = ++latestChoice;
    ++loadsUnderWay;
    report ({});

    if (loader == nullptr)
        loader = std::make_unique<juce::ThreadPool> (1);

    loader->addJob ([file, choice, weakThis = juce::WeakReference<PersonalSetSession> (this)]
    {
        std::shared_ptr<const PersonalHeadSet> set;
        juce::String error;

        try
        {
            set = PersonalHeadSet::load (file);
        }
        catch (const std::bad_alloc&)
        {
            error = file.getFileName() + " is too large to load";
        }
        catch (const std::exception& e)
        {
            error = juce::String::fromUTF8 (e.what());
        }

        juce::MessageManager::callAsync ([weakThis, set, error, file, choice]
        {
            auto* session = weakThis.get();

            if (session == nullptr)
                return;

            --session->loadsUnderWay;

            // A later choice overrides this one, whichever is read first.
            if (choice != session->latestChoice)
                return;

            if (set == nullptr)
                session->report (error);
            else
                session->adopt (set, file);
        });
    });
}

void PersonalSetSession::useBuiltIn()
{
    ++latestChoice;
    problem.clear();
    configState.removeProperty (ConfigProperties::personalSetName, nullptr);
    configState.removeProperty (ConfigProperties::personalSetDigest, nullptr);
    configState.removeProperty (ConfigProperties::personalSetPath, nullptr);
    followStoredSet();
}

void PersonalSetSession::adopt (std::shared_ptr<const PersonalHeadSet> set, const juce::File& file)
{
    // A copy under the digest: what a session finds the set by once the file has moved.
    const auto copy = copyOf (set->getDigest());

    if (copy != juce::File() && ! copy.existsAsFile() && (! dataFolder.createDirectory() || ! file.copyFileTo (copy)))
        juce::Logger::writeToLog ("Tarnwell: could not keep a copy of " + file.getFullPathName() + " in " + dataFolder.getFullPathName());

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
        problem.clear();
        setCurrent (nullptr);
        return;
    }

    if (const auto set = getSet(); set != nullptr && set->getDigest() == digest)
    {
        problem.clear();
        return;
    }

    // A restored session renders with its set from its first block: read here, not later.
    juce::String whyNot;

    if (auto set = find (configState, &whyNot))
    {
        problem.clear();
        setCurrent (std::move (set));
        return;
    }

    const auto name = configState.getProperty (ConfigProperties::personalSetName).toString();
    report ("The head-related set \"" + (name.isNotEmpty() ? name : digest.substring (0, 12))
            + "\" of this session " + whyNot + "; the built-in set plays.");
    setCurrent (nullptr);
}

bool PersonalSetSession::preset (const juce::ValueTree& stored)
{
    if (! stored.isValid())
        return false;

    const auto digest = stored.getProperty (ConfigProperties::personalSetDigest).toString();

    if (const auto set = getSet(); set != nullptr && set->getDigest() == digest)
        return false;

    return setCurrent (digest.isEmpty() ? nullptr : find (stored), false);
}

std::shared_ptr<const PersonalHeadSet> PersonalSetSession::find (const juce::ValueTree& config, juce::String* whyNot) const
{
    const auto digest = config.getProperty (ConfigProperties::personalSetDigest).toString();
    const auto name = config.getProperty (ConfigProperties::personalSetName).toString();
    const auto path = config.getProperty (ConfigProperties::personalSetPath).toString();

    if (digest.isEmpty())
        return nullptr;

    // Where a file was there but could not be used, that is what the user needs to hear, not
    // that the set cannot be found.
    juce::String reason = "cannot be found";

    for (const auto& candidate : { juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(), copyOf (digest) })
    {
        if (candidate == juce::File() || ! candidate.existsAsFile())
            continue;

        try
        {
            return PersonalHeadSet::load (candidate, name, digest);
        }
        catch (const std::exception& error)
        {
            if (reason == "cannot be found")
                reason = "cannot be used: " + juce::String::fromUTF8 (error.what());
        }
    }

    if (whyNot != nullptr)
        *whyNot = reason;

    return nullptr;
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

void PersonalSetSession::report (const juce::String& newProblem)
{
    problem = newProblem;
}

} // namespace velnor
