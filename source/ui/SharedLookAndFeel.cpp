#include "SharedLookAndFeel.h"

#include <Fonts.h>

namespace velnor
{

std::mutex SharedLookAndFeel::instanceMutex;
std::weak_ptr<SharedLookAndFeel> SharedLookAndFeel::currentInstance;

std::shared_ptr<SharedLookAndFeel> SharedLookAndFeel::getInstance()
{
    const std::lock_guard<std::mutex> lock (instanceMutex);

    if (auto existing = currentInstance.lock())
        return existing;

    std::shared_ptr<SharedLookAndFeel> created (new SharedLookAndFeel());
    currentInstance = created;
    return created;
}

SharedLookAndFeel::SharedLookAndFeel()
{
    lookAndFeel.setDefaultSansSerifTypeface (
        juce::Typeface::createSystemTypefaceFor (Fonts::RobotoMedium_ttf, (size_t) Fonts::RobotoMedium_ttfSize));

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

SharedLookAndFeel::~SharedLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace velnor
