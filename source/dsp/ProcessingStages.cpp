#include "ProcessingStages.h"

namespace velnor
{

namespace
{
    template <typename Stage>
    std::unique_ptr<Stage> configure (std::unique_ptr<Stage> stage, double sampleRate, int blockSize, int numIns, int numOuts)
    {
        stage->enableAllBuses();
        stage->setBusesLayout ({ { juce::AudioChannelSet::canonicalChannelSet (numIns) },
                                 { juce::AudioChannelSet::canonicalChannelSet (numOuts) } });
        stage->setRateAndBufferSizeDetails (sampleRate, blockSize);
        return stage;
    }
} // namespace

std::unique_ptr<ProcessingStages> ProcessingStages::build (double sampleRate, int blockSize,
                                                           int numIns, int numOuts, SpeakerLayoutID layoutId)
{
    auto stages = std::make_unique<ProcessingStages>();
    stages->gainStage = configure (std::make_unique<GainProcessor>(), sampleRate, blockSize, numIns, numIns);
    stages->renderer = configure (std::make_unique<BinauralProcessor> (layoutId), sampleRate, blockSize, numIns, numOuts);
    return stages;
}

void ProcessingStages::prepare (double sampleRate, int blockSize)
{
    gainStage->setRateAndBufferSizeDetails (sampleRate, blockSize);
    gainStage->prepareToPlay (sampleRate, blockSize);
    renderer->setRateAndBufferSizeDetails (sampleRate, blockSize);
    renderer->prepareToPlay (sampleRate, blockSize);
}

void ProcessingStages::release()
{
    gainStage->releaseResources();
    renderer->releaseResources();
}

void ProcessingStages::reset()
{
    gainStage->reset();
    renderer->reset();
}

void ProcessingStages::settle() noexcept
{
    gainStage->settle();
    renderer->settle();
}

void ProcessingStages::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    gainStage->processBlock (buffer, midi);
    renderer->processBlock (buffer, midi);
}

} // namespace velnor
