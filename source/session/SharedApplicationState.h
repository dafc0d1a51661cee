#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace velnor
{

class PersonalHeadSet;

/** What exists once per process however many instances the host loads: the UDP ports the
    instances receive head trackers on, and the listeners' sets they read, shared by those that
    use the same one. Alive while any plug-in instance holds it. */
class SharedApplicationState
{
public:
    /** The live state, or a new one when none is alive. Any thread. */
    static std::shared_ptr<SharedApplicationState> getInstance();

    /** Takes a port for one instance's head tracker; false when another instance has it (the
        operating system would let both bind it, and only one would receive). Any thread. */
    bool claimHeadTrackerPort (int port);
    void releaseHeadTrackerPort (int port);

    /** A set another instance reads, of this digest and name; nothing when none does. Any thread. */
    std::shared_ptr<const PersonalHeadSet> findSet (const juce::String& digest, const juce::String& name);

    /** The set that instances share for this one's digest and name: one another instance
        already reads, or this one, which others then share. Any thread. */
    std::shared_ptr<const PersonalHeadSet> shareSet (std::shared_ptr<const PersonalHeadSet> set);

private:
    SharedApplicationState() = default;

    std::mutex portsMutex;
    std::set<int> headTrackerPorts;

    std::mutex setsMutex;
    std::map<juce::String, std::weak_ptr<const PersonalHeadSet>> sets;  // by digest and name

    static std::mutex instanceMutex;
    static std::weak_ptr<SharedApplicationState> currentInstance;

    SharedApplicationState (const SharedApplicationState&) = delete;
    SharedApplicationState& operator= (const SharedApplicationState&) = delete;
};

} // namespace velnor
