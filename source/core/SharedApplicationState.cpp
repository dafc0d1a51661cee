#include "SharedApplicationState.h"

#include "ui/TarnLookAndFeel.h"

#include <Fonts.h>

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

SharedApplicationState::SharedApplicationState()
    : lookAndFeel (std::make_unique<TarnLookAndFeel>())
{
    lookAndFeel->setDefaultSansSerifTypeface (
        juce::Typeface::createSystemTypefaceFor (Fonts::RobotoMedium_ttf, (size_t) Fonts::RobotoMedium_ttfSize));

    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
}

SharedApplicationState::~SharedApplicationState()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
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
