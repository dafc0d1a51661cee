#pragma once

#include <memory>
#include <mutex>

namespace velnor
{

class TarnLookAndFeel;

/** The objects that exist once per process however many instances the host loads: the look and
    feel every editor draws through. Alive while any plug-in instance holds it. */
class SharedApplicationState
{
public:
    ~SharedApplicationState();

    /** The live state, or a new one when none is alive. Any thread. */
    static std::shared_ptr<SharedApplicationState> getInstance();

    TarnLookAndFeel& getLookAndFeel() noexcept { return *lookAndFeel; }

private:
    SharedApplicationState();

    std::unique_ptr<TarnLookAndFeel> lookAndFeel;

    static std::mutex instanceMutex;
    static std::weak_ptr<SharedApplicationState> currentInstance;

    SharedApplicationState (const SharedApplicationState&) = delete;
    SharedApplicationState& operator= (const SharedApplicationState&) = delete;
};

} // namespace velnor
