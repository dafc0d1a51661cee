#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

class ApvtsManager;
class IAudioStateProvider;

/** Keeps "Channel Config" within the host's input channel count: whenever the chosen layout has
    more speakers than the main input bus has channels, the layout falls back to "Stereo". It
    looks whenever the host applies a bus layout; the owner calls enforceChannelLimit whenever
    the selection changes. Message thread only: it sets a parameter. */
class SpeakerLayoutConstrainer final : public juce::ChangeListener
{
public:
    SpeakerLayoutConstrainer (IAudioStateProvider& audioState, ApvtsManager& apvtsManager);
    ~SpeakerLayoutConstrainer() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void enforceChannelLimit();

private:
    IAudioStateProvider& audioState;
    ApvtsManager& apvtsManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutConstrainer)
};

} // namespace velnor
