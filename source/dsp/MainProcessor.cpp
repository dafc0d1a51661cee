#include "MainProcessor.h"

#include "parameters/ParameterIDs.h"
#include "parameters/SpeakerActivityManager.h"

namespace velnor
{

namespace
{
    template <typename ParameterType>
    ParameterType* findParameterAt (juce::AudioProcessor& owner, int index, const char* expectedId)
    {
        const auto& parameters = owner.getParameters();

        if (! juce::isPositiveAndBelow (index, parameters.size()))
            return nullptr;

        auto* parameter = dynamic_cast<ParameterType*> (parameters[index]);
        return parameter != nullptr && parameter->getParameterID() == expectedId ? parameter : nullptr;
    }

    constexpr double unpreparedSampleRate = 44100.0;
    constexpr int unpreparedBlockSize = 256;
} // namespace

MainProcessor::MainProcessor (juce::AudioProcessor& ownerProcessor, SpeakerActivityManager& activity,
                              const BusesLayout& hostBusesLayout, SpeakerLayoutID layoutId)
    : owner (ownerProcessor),
      speakerActivity (activity),
      layout (findLayout (layoutId))
{
    setBusesLayout (hostBusesLayout);

    // Complete before the first prepare, though not prepared.
    processingStages = ProcessingStages::build (unpreparedSampleRate, unpreparedBlockSize,
                                                getMainBusNumInputChannels(), getMainBusNumOutputChannels(), layout.id);

    tarnOnParameter = findParameterAt<juce::AudioParameterBool> (owner, ParameterIDs::tarnOnIndex, ParameterIDs::tarnOn);
    masterGainParameter = findParameterAt<juce::AudioParameterFloat> (owner, ParameterIDs::masterGainIndex, ParameterIDs::masterGain);
}

MainProcessor::~MainProcessor() = default;

void MainProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto stages = ProcessingStages::build (sampleRate, maximumBlockSize,
                                           getMainBusNumInputChannels(), getMainBusNumOutputChannels(), layout.id);

    // A prepare starts a new stream: it begins with the gain, the renderer's switch and every
    // speaker as they are set, rather than fading to them from silence.
    passParameters (*stages);
    stages->prepare (sampleRate, maximumBlockSize);
    speakerActivity.settleGains (layout.id);
    settleRequested = false;
    processingStages = std::move (stages);

    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
}

void MainProcessor::releaseResources()
{
    processingStages->release();
}

void MainProcessor::reset()
{
    processingStages->reset();
}

void MainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = juce::jmin (buffer.getNumSamples(), preparedBlockSize);

    if (buffer.getNumChannels() < juce::jmin (getMainBusNumInputChannels(), getMainBusNumOutputChannels()))
        return;

    const auto numSpeakers = (int) layout.speakers.size();

    if (! buffer.hasBeenCleared())
        for (int channel = numSpeakers; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, n);

    passParameters (*processingStages);

    if (settleRequested.exchange (false))
    {
        speakerActivity.settleGains (layout.id);
        processingStages->settle();
    }

    applySpeakerFades (buffer, n);

    // The stages' buffers hold the prepared block size; a longer host block is rendered only
    // over its first n samples. The view reuses the buffer's channel pointers, so nothing allocates.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    processingStages->process (block, midi);

    // Only the ears leave the chain.
    for (int channel = getMainBusNumOutputChannels(); channel < block.getNumChannels(); ++channel)
        block.clear (channel, 0, n);
}

void MainProcessor::passParameters (ProcessingStages& stages) const noexcept
{
    if (masterGainParameter != nullptr)
        stages.gainStage->gain = GainProcessor::decibelsToFactor (masterGainParameter->get());

    if (tarnOnParameter != nullptr)
        stages.renderer->setBypassed (! tarnOnParameter->get());
}

void MainProcessor::applySpeakerFades (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto entries = speakerActivity.getSpeakers (layout.id);
    const auto numFaded = juce::jmin ((size_t) buffer.getNumChannels(), entries.size());

    for (size_t channel = 0; channel < numFaded; ++channel)
    {
        const auto [startGain, endGain] = speakerActivity.advanceGain (entries[channel], preparedSampleRate, numSamples);
        buffer.applyGainRamp ((int) channel, 0, numSamples, startGain, endGain);
    }
}

} // namespace velnor
