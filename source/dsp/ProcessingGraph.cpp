#include "ProcessingGraph.h"

namespace velnor
{

namespace
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;

    template <typename Stage>
    Stage* addStage (juce::AudioProcessorGraph& graph, std::unique_ptr<Stage> stage,
                     juce::AudioProcessorGraph::NodeID& nodeId, int numIns, int numOuts)
    {
        stage->enableAllBuses();
        stage->setBusesLayout ({ { juce::AudioChannelSet::canonicalChannelSet (numIns) },
                                 { juce::AudioChannelSet::canonicalChannelSet (numOuts) } });

        auto* raw = stage.get();
        nodeId = graph.addNode (std::move (stage), {}, UpdateKind::sync)->nodeID;
        return raw;
    }

    void connect (juce::AudioProcessorGraph& graph, juce::AudioProcessorGraph::NodeID source,
                  juce::AudioProcessorGraph::NodeID destination, int numChannels)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            graph.addConnection ({ { source, channel }, { destination, channel } }, UpdateKind::sync);
    }
} // namespace

std::unique_ptr<ProcessingGraph> ProcessingGraph::build (double sampleRate, int blockSize,
                                                         int numIns, int numOuts, SpeakerLayoutID layoutId)
{
    auto result = std::make_unique<ProcessingGraph>();
    auto& graph = result->graph;
    graph.setPlayConfigDetails (numIns, numOuts, sampleRate, blockSize);
    graph.enableAllBuses();

    juce::AudioProcessorGraph::NodeID input, gain, renderer, output;
    result->inputNode = addStage (graph, std::make_unique<IOProcessor> (IOProcessor::audioInputNode), input, numIns, numIns);
    result->gainStage = addStage (graph, std::make_unique<GainProcessor>(), gain, numIns, numIns);
    result->renderer = addStage (graph, std::make_unique<BinauralProcessor> (layoutId), renderer, numIns, numOuts);
    result->outputNode = addStage (graph, std::make_unique<IOProcessor> (IOProcessor::audioOutputNode), output, numOuts, numOuts);

    connect (graph, input, gain, numIns);
    connect (graph, gain, renderer, numIns);
    connect (graph, renderer, output, numOuts);
    return result;
}

} // namespace velnor
