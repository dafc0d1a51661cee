#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

class AudioPluginAudioProcessor;
class ApvtsManager;

/** The plug-in window. */
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor, ApvtsManager& apvtsManager);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    AudioPluginAudioProcessor& processor;
    ApvtsManager& apvtsManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};

} // namespace velnor
