// libFuzzer target: any block of bytes handed to the plug-in as a stored state, restored the way
// a host's project load restores it (the deferred restore on the message thread), then saved.

#include "core/PluginProcessor.h"

#include <cstddef>
#include <cstdint>

namespace
{
    // One instance for the whole run, deliberately never destroyed: the fuzzer may exit from
    // anywhere, and static destruction of JUCE's singletons after that is not what is tested.
    velnor::AudioPluginAudioProcessor& processor()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new velnor::AudioPluginAudioProcessor();
        juce::ignoreUnused (juce);
        return *instance;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& plugin = processor();

    plugin.setStateInformation (data, (int) size);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    const auto gain = plugin.getApvtsManager().getValue ("Master Gain");
    if (! (gain >= -48.0f && gain <= 12.0f))
        __builtin_trap();

    return 0;
}
