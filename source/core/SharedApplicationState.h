#pragma once

#include <memory>
#include <mutex>
#include <set>

namespace velnor
{

class TarnLookAndFeel;

/** The objects that exist once per process however many instances the host loads: the look and
    feel every editor draws through, and the UDP ports the instances receive head trackers on.
    Alive while any plug-in instance holds it. */
class SharedApplicationState
{
public:
    ~SharedApplicationState();

    /** The live state, or a new one when none is alive. Any thread. */
    static std::shared_ptr<SharedApplicationState> getInstance();

    TarnLookAndFeel& getLookAndFeel() noexcept { return *lookAndFeel; }

    /** Takes a port for one instance's head tracker; false when another instance has it (the
        operating system would let both bind it, and only one would receive). Any thread. */
    bool claimHeadTrackerPort (int port);
    void releaseHeadTrackerPort (int port);

private:
    SharedApplicationState();

    std::unique_ptr<TarnLookAndFeel> lookAndFeel;

    std::mutex portsMutex;
    std::set<int> headTrackerPorts;

    static std::mutex instanceMutex;
    static std::weak_ptr<SharedApplicationState> currentInstance;

    SharedApplicationState (const SharedApplicationState&) = delete;
    SharedApplicationState& operator= (const SharedApplicationState&) = delete;
};

} // namespace velnor
