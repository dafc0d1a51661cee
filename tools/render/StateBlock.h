#pragma once

#include "PluginSettings.h"

#include <juce_core/juce_core.h>

namespace velnor::render
{

/** The plug-in's stored state, the way a host saves it with a project, carrying the renderer's
    settings: the parameters and the on/off flags of the layout's speakers. Restoring it is the
    only way a host can switch single speakers, and it sets the parameters in the same step. */
namespace StateBlock
{
    /** The plug-in's own block: the binary XML wrapper around "PluginState". */
    juce::MemoryBlock create (const PluginSettings& settings);

    /** The same block as the framework's VST 3 hosting passes it to the plug-in's component. */
    juce::MemoryBlock wrapForHostedInstance (const juce::MemoryBlock& componentState);

    /** The speaker flags of `layout` in a state the hosted instance returned, in channel order;
        empty when the state does not describe the layout. */
    std::vector<bool> readSpeakerActivity (const juce::MemoryBlock& hostedState, const SpeakerLayoutDefinition& layout);
} // namespace StateBlock

} // namespace velnor::render
