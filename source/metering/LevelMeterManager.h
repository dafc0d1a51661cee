#pragma once

#include "IOLevelProviderInterface.h"
#include "LevelAnalyzer.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

class ApvtsManager;

/** Measures the plug-in's input (one channel per speaker of the current layout) and its two
    outputs. The owner re-configures it on the message thread whenever "Channel Config" selects
    another layout. */
class LevelMeterManager final : public IOLevelProviderInterface
{
public:
    explicit LevelMeterManager (ApvtsManager& apvtsManager);
    ~LevelMeterManager() override;

    /** Called from the processor's prepare; the channel counts follow the layout instead. */
    void prepare (double sampleRate, int numInputChannels, int numOutputChannels);

    /** Meters as many input channels as the selected layout has speakers. Not on the audio
        thread: it makes new FIFOs. */
    void followSelectedLayout();

    /** Audio thread; a block that arrives during a re-configuration is skipped. */
    void processInput (const juce::AudioBuffer<float>& buffer) noexcept;
    void processOutput (const juce::AudioBuffer<float>& buffer) noexcept;

    void getInputLevels (juce::Array<float>& levels) override;
    void getOutputLevels (juce::Array<float>& levels) override;
    void getInputMeterLevels (juce::Array<float>& levels) override;
    void getOutputMeterLevels (juce::Array<float>& levels) override;

    static constexpr int windowMs = 30;
    static constexpr int timeoutMs = 60;

private:
    void push (LevelAnalyzer& analyzer, const juce::AudioBuffer<float>& buffer) noexcept;

    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterManager)
};

} // namespace velnor
