#include "ConfigurationSnapshot.h"

#include "PluginState.h"

namespace velnor
{

ConfigurationSnapshot::ConfigurationSnapshot (juce::ValueTree tree) : configState (std::move (tree))
{
    take();
    configState.addListener (this);
}

ConfigurationSnapshot::~ConfigurationSnapshot()
{
    configState.removeListener (this);
}

juce::String ConfigurationSnapshot::getText() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return text;
}

void ConfigurationSnapshot::take()
{
    // Made before the lock is taken: a save waits only for the exchange.
    auto newText = PluginState::configurationText (configState);
    const std::lock_guard<std::mutex> guard (lock);
    text.swapWith (newText);
}

} // namespace velnor
