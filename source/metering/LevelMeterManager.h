#pragma once

#include "IOLevelProviderInterface.h"
#include "LevelAnalyzer.h"

namespace velnor
{

/** Measures the plug-in's input (one channel per speaker of the current layout) and its two
    outputs. The owner tells it how many speakers the layout has. */
class LevelMeterManager final : public IOLevelProviderInterface
{
public:
    LevelMeterManager();
    ~LevelMeterManager() override;

    /** Any thread: meters as many input channels as the layout has speakers, from zero. */
    void followLayout (int numSpeakers);

    /** Audio thread: every sample of every block counts. */
    void processInput (const juce::AudioBuffer<float>& buffer) noexcept { inputAnalyzer.push (buffer); }
    void processOutput (const juce::AudioBuffer<float>& buffer) noexcept { outputAnalyzer.push (buffer); }

    void getInputLevels (juce::Array<float>& levels) override { inputAnalyzer.getLevels (levels); }
    void getOutputLevels (juce::Array<float>& levels) override { outputAnalyzer.getLevels (levels); }
    void getInputMeterLevels (juce::Array<float>& levels) override { getInputLevels (levels); }
    void getOutputMeterLevels (juce::Array<float>& levels) override { getOutputLevels (levels); }

    static constexpr int timeoutMs = 60;

private:
    LevelAnalyzer inputAnalyzer, outputAnalyzer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterManager)
};

} // namespace velnor
