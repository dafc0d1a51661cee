#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velnor
{
class AudioPluginAudioProcessor;
}

namespace velnor::lv2
{

/** A parameter value a setting port holds: plain, as the parameter shows it. */
struct Setting
{
    juce::String parameterId;
    double value;
};

/** Sets the parameters the setting ports name on the plug-in itself, and has what they select
    (the layout above all) sound from the next block, without a fade, as a restored project
    does. Settings the plug-in already has change nothing. Not for the audio thread: for an
    activation, while no block is processed. */
void applySettings (AudioPluginAudioProcessor& processor, const std::vector<Setting>& settings);

} // namespace velnor::lv2
