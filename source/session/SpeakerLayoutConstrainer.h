#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

class ApvtsManager;
class IAudioStateProvider;

/** Keeps "Channel Config" within the host's input channel count: whenever the chosen layout has
    more speakers than the main input bus has channels, the layout falls back to "Stereo". It
    looks whenever the host applies a bus layout; the owner calls enforceChannelLimit whenever
    the selection changes. A host that applies an Ambisonic bus of the first to third order
    (VST 3's Ambisonic arrangements) gets the Ambisonic layout of that order, once, when the bus
    changes to it; a bus of the same width without the Ambisonic channels keeps the choice as
    it is. Message thread only: it sets a parameter. */
class SpeakerLayoutConstrainer final : public juce::ChangeListener
{
public:
    SpeakerLayoutConstrainer (IAudioStateProvider& audioState, ApvtsManager& apvtsManager);
    ~SpeakerLayoutConstrainer() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void enforceChannelLimit();

private:
    void followAmbisonicBus();

    IAudioStateProvider& audioState;
    ApvtsManager& apvtsManager;
    int busAmbisonicOrder = -1; // of the bus last seen; -1 for none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutConstrainer)
};

} // namespace velnor
