#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace velnor
{

class OwnRoom;
class PersonalHeadSet;

/** The copies of prepared items (sets, rooms) that instances read, by digest and name, each
    shared by those that use the same one and forgotten once none does. Any thread. */
template <typename Item>
class SharedCopies
{
public:
    /** The copy of this digest and name another instance reads; nothing when none does. */
    std::shared_ptr<const Item> find (const juce::String& digest, const juce::String& name)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = copies.find (keyOf (digest, name));
        return found != copies.end() ? found->second.lock() : nullptr;
    }

    /** The copy that instances share for this one's digest and name: one another instance
        already reads, or this one, which others then share. */
    std::shared_ptr<const Item> share (std::shared_ptr<const Item> item)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto entry = copies.begin(); entry != copies.end();)
            entry = entry->second.expired() ? copies.erase (entry) : std::next (entry);

        auto& slot = copies[keyOf (item->getDigest(), item->getName())];

        if (auto existing = slot.lock())
            return existing;

        slot = item;
        return item;
    }

private:
    static juce::String keyOf (const juce::String& digest, const juce::String& name) { return digest + "\n" + name; }

    std::mutex mutex;
    std::map<juce::String, std::weak_ptr<const Item>> copies;
};

/** What exists once per process however many instances the host loads: the UDP ports the
    instances receive head trackers on, and the listeners' sets and rooms they read, shared by
    those that use the same one. Alive while any plug-in instance holds it. */
class SharedApplicationState
{
public:
    /** The live state, or a new one when none is alive. Any thread. */
    static std::shared_ptr<SharedApplicationState> getInstance();

    /** Takes a port for one instance's head tracker; false when another instance has it (the
        operating system would let both bind it, and only one would receive). Any thread. */
    bool claimHeadTrackerPort (int port);
    void releaseHeadTrackerPort (int port);

    /** The listeners' own head-related sets and rooms that instances read. Any thread. */
    SharedCopies<PersonalHeadSet>& getSets() noexcept { return sets; }
    SharedCopies<OwnRoom>& getRooms() noexcept { return rooms; }

private:
    SharedApplicationState() = default;

    std::mutex portsMutex;
    std::set<int> headTrackerPorts;

    SharedCopies<PersonalHeadSet> sets;
    SharedCopies<OwnRoom> rooms;

    static std::mutex instanceMutex;
    static std::weak_ptr<SharedApplicationState> currentInstance;

    SharedApplicationState (const SharedApplicationState&) = delete;
    SharedApplicationState& operator= (const SharedApplicationState&) = delete;
};

} // namespace velnor
