#include "SharedApplicationState.h"

#include "sets/PersonalHeadSet.h"

namespace velnor
{

namespace
{
    juce::String keyOf (const juce::String& digest, const juce::String& name)
    {
        return digest + "\n" + name;
    }
} // namespace

std::mutex SharedApplicationState::instanceMutex;
std::weak_ptr<SharedApplicationState> SharedApplicationState::currentInstance;

std::shared_ptr<SharedApplicationState> SharedApplicationState::getInstance()
{
    const std::lock_guard<std::mutex> lock (instanceMutex);

    if (auto existing = currentInstance.lock())
        return existing;

    std::shared_ptr<SharedApplicationState> created (new SharedApplicationState());
    currentInstance = created;
    return created;
}

bool SharedApplicationState::claimHeadTrackerPort (int port)
{
    const std::lock_guard<std::mutex> lock (portsMutex);
    return headTrackerPorts.insert (port).second;
}

void SharedApplicationState::releaseHeadTrackerPort (int port)
{
    const std::lock_guard<std::mutex> lock (portsMutex);
    headTrackerPorts.erase (port);
}

std::shared_ptr<const PersonalHeadSet> SharedApplicationState::findSet (const juce::String& digest, const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (setsMutex);
    const auto found = sets.find (keyOf (digest, name));
    return found != sets.end() ? found->second.lock() : nullptr;
}

std::shared_ptr<const PersonalHeadSet> SharedApplicationState::shareSet (std::shared_ptr<const PersonalHeadSet> set)
{
    const std::lock_guard<std::mutex> lock (setsMutex);

    // Sets no instance holds any more are forgotten as others come.
    for (auto entry = sets.begin(); entry != sets.end();)
        entry = entry->second.expired() ? sets.erase (entry) : std::next (entry);

    auto& slot = sets[keyOf (set->getDigest(), set->getName())];

    if (auto existing = slot.lock())
        return existing;

    slot = set;
    return set;
}

} // namespace velnor
