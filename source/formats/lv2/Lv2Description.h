#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor::lv2
{

/** Writes the plug-in's description (the bundle's dsp.ttl) for the ports our entry points
    expose: the framework client's ports, with each speaker input named after its channel in the
    22.2 layout and the event ports optional, then the setting ports; and the parameters as the
    client exchanges them, with their choices' values in the parameters' own units. Everything
    else in the bundle is the framework's. */
juce::Result writePluginDescription (juce::AudioProcessor& processor, const juce::File& file);

} // namespace velnor::lv2
