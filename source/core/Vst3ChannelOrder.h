#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace Steinberg
{
    class FUnknown;
}

namespace velnor
{

/** For each channel of the set in the framework's order, that channel's position in the VST 3
    speaker arrangement the plug-in client uses for the set. Undoing the client's reordering
    lets the speaker layouts see the host's channel order. */
std::vector<int> vst3PositionsOfChannels (const juce::AudioChannelSet& channels);

/** The channel set a host sees as the VST 3 22.2 arrangement: 24 named channels. */
juce::AudioChannelSet create22point2ChannelSet();

/** The name a VST 3 host gives itself (IHostApplication), or nothing. */
juce::String vst3HostName (Steinberg::FUnknown* hostContext);

} // namespace velnor
