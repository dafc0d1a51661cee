#pragma once

#include "TarnLookAndFeel.h"

#include <memory>
#include <mutex>

namespace velnor
{

/** The one look and feel that every editor of the process draws through, with the embedded
    typeface as its default, installed as the framework's default while any editor holds it. */
class SharedLookAndFeel
{
public:
    ~SharedLookAndFeel();

    /** The live one, or a new one when none is alive. Message thread. */
    static std::shared_ptr<SharedLookAndFeel> getInstance();

    TarnLookAndFeel& get() noexcept { return lookAndFeel; }

private:
    SharedLookAndFeel();

    TarnLookAndFeel lookAndFeel;

    static std::mutex instanceMutex;
    static std::weak_ptr<SharedLookAndFeel> currentInstance;

    JUCE_DECLARE_NON_COPYABLE (SharedLookAndFeel)
};

} // namespace velnor
