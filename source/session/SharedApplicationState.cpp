#include "SharedApplicationState.h"


namespace velnor
{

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

} // namespace velnor
