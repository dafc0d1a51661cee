#pragma once

#include "ProcessingStages.h"

namespace velnor
{

class SpeakerActivityManager;

/** The processing chain for one speaker layout. Before each block it silences the channels the
    layout does not use, applies each speaker's on/off fade and hands "Master Gain" and
    "Tarn On" to its stages; then the gain stage and the renderer process the block. */
class MainProcessor final : public IMainProcessor
{
public:
    MainProcessor (juce::AudioProcessor& owner, SpeakerActivityManager& speakerActivity,
                   const BusesLayout& hostBusesLayout, SpeakerLayoutID layoutId);
    ~MainProcessor() override;

    const juce::String getName() const override { return "MainProcessor"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using IMainProcessor::processBlock;
    void reset() override;

    void settleOnNextBlock() noexcept override { settleRequested = true; }

    const SpeakerLayoutDefinition& getLayout() const noexcept { return layout; }
    const ProcessingStages& getProcessingStages() const noexcept { return *processingStages; }

private:
    void applySpeakerFades (juce::AudioBuffer<float>& buffer, int numSamples);
    void passParameters (ProcessingStages& stages) const noexcept;

    juce::AudioProcessor& owner;
    SpeakerActivityManager& speakerActivity;
    std::unique_ptr<ProcessingStages> processingStages;
    juce::AudioParameterFloat* masterGainParameter = nullptr;
    juce::AudioParameterBool* tarnOnParameter = nullptr;
    const SpeakerLayoutDefinition layout;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    std::atomic<bool> settleRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};

/** Builds main chains; lets the switching wrapper be tested with chains of its own. */
class IMainProcessorFactory
{
public:
    virtual ~IMainProcessorFactory() = default;

    virtual std::unique_ptr<IMainProcessor> create (juce::AudioProcessor& owner, SpeakerActivityManager& speakerActivity,
                                                    const juce::AudioProcessor::BusesLayout& hostBusesLayout,
                                                    SpeakerLayoutID layoutId) = 0;
};

class MainProcessorFactory final : public IMainProcessorFactory
{
public:
    std::unique_ptr<IMainProcessor> create (juce::AudioProcessor& owner, SpeakerActivityManager& speakerActivity,
                                            const juce::AudioProcessor::BusesLayout& hostBusesLayout,
                                            SpeakerLayoutID layoutId) override
    {
        return std::make_unique<MainProcessor> (owner, speakerActivity, hostBusesLayout, layoutId);
    }
};

} // namespace velnor
