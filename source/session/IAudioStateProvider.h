#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

/** The processor's audio set-up as the host configured it. As a change broadcaster it
    announces every bus layout the host applies. */
class IAudioStateProvider : public juce::ChangeBroadcaster
{
public:
    virtual double getCurrentSampleRate() const = 0;
    virtual int getCurrentBlockSize() const = 0;
    virtual juce::AudioProcessor::BusesLayout getCurrentBusesLayout() const = 0;
};

} // namespace velnor
