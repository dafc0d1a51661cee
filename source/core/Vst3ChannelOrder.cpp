#include "Vst3ChannelOrder.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The mapping must be exactly the one the plug-in client applies between host and framework,
// so it is taken from the framework's own VST 3 helpers rather than restated here.
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_processors/format_types/juce_VST3Common.h>

namespace velnor
{

std::vector<int> vst3PositionsOfChannels (const juce::AudioChannelSet& channels)
{
    std::vector<int> positions ((size_t) channels.size());

    for (int position = 0; position < (int) positions.size(); ++position)
        positions[(size_t) position] = position;

    // The client maps sets of unnamed channels one to one.
    if (channels.isDiscreteLayout())
        return positions;

    const juce::ChannelMapping mapping (channels);

    if ((int) mapping.size() != channels.size())
        return positions;

    for (int position = 0; position < (int) mapping.size(); ++position)
    {
        const auto channel = mapping.getJuceChannelForVst3Channel (position);

        if (juce::isPositiveAndBelow (channel, channels.size()))
            positions[(size_t) channel] = position;
    }

    return positions;
}

juce::AudioChannelSet create22point2ChannelSet()
{
    return juce::getChannelSetForSpeakerArrangement (Steinberg::Vst::SpeakerArr::k222);
}

juce::String vst3HostName (Steinberg::FUnknown* hostContext)
{
    Steinberg::FUnknownPtr<Steinberg::Vst::IHostApplication> host (hostContext);
    Steinberg::Vst::String128 name {};

    if (host == nullptr || host->getName (name) != Steinberg::kResultOk)
        return {};

    name[127] = 0;
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
}

} // namespace velnor
