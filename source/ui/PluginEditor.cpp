#include "PluginEditor.h"

#include "core/PluginProcessor.h"

namespace velnor
{

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& owner, ApvtsManager& parameters)
    : AudioProcessorEditor (owner), processor (owner), apvtsManager (parameters)
{
    setOpaque (true);
    setSize (826, 539);
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor() = default;

void AudioPluginAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e2229));
}

} // namespace velnor
