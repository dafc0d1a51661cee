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
    processingGraph = ProcessingGraph::build (unpreparedSampleRate, unpreparedBlockSize,
                                              getMainBusNumInputChannels(), getMainBusNumOutputChannels(), layout.id);

    tarnOnParameter = findParameterAt<juce::AudioParameterBool> (owner, ParameterIDs::tarnOnIndex, ParameterIDs::tarnOn);
    masterGainParameter = findParameterAt<juce::AudioParameterFloat> (owner, ParameterIDs::masterGainIndex, ParameterIDs::masterGain);
}

MainProcessor::~MainProcessor() = default;

void MainProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    auto graph = ProcessingGraph::build (sampleRate, maximumBlockSize,
                                         getMainBusNumInputChannels(), getMainBusNumOutputChannels(), layout.id);
    processingGraph = std::move (graph);
    processingGraph->graph.prepareToPlay (sampleRate, maximumBlockSize);

    // The graph sizes its output buffer to the channels of the first block it renders, which
    // would allocate on the audio thread; a silent block here does it now and leaves no trace.
    juce::AudioBuffer<float> silence (juce::jmax (getMainBusNumInputChannels(), getMainBusNumOutputChannels()), maximumBlockSize);
    silence.clear();
    juce::MidiBuffer midi;
    processingGraph->graph.processBlock (silence, midi);

    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
}

void MainProcessor::releaseResources()
{
    processingGraph->graph.releaseResources();
}

void MainProcessor::reset()
{
    processingGraph->graph.reset();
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

    applySpeakerFades (buffer, n);

    if (masterGainParameter != nullptr)
        processingGraph->gainStage->gain = GainProcessor::decibelsToFactor (masterGainParameter->get());

    if (tarnOnParameter != nullptr)
        processingGraph->renderer->setBypassed (! tarnOnParameter->get());

    // The graph's buffers hold the prepared block size; a longer host block is rendered only
    // over its first n samples. The view reuses the buffer's channel pointers, so nothing allocates.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    processingGraph->graph.processBlock (block, midi);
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
