#include "Lv2MessageThread.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace velnor::lv2
{

void waitForMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    // Shared, so that a late call after the wait gave up signals nothing that is gone.
    auto handled = std::make_shared<juce::WaitableEvent>();

    if (juce::MessageManager::callAsync ([handled] { handled->signal(); }))
        handled->wait (5000);
}

} // namespace velnor::lv2
