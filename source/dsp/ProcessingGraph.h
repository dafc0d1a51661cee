#pragma once

#include "BinauralProcessor.h"
#include "GainProcessor.h"

namespace velnor
{

/** The main chain's graph, input → gain → renderer → output, with plain pointers to its stages. */
struct ProcessingGraph
{
    juce::AudioProcessorGraph graph;
    juce::AudioProcessor* inputNode = nullptr;
    BinauralProcessor* renderer = nullptr;
    GainProcessor* gainStage = nullptr;
    juce::AudioProcessor* outputNode = nullptr;

    /** Builds the four stages for a layout, connected channel by channel, not yet prepared. */
    static std::unique_ptr<ProcessingGraph> build (double sampleRate, int blockSize,
                                                   int numIns, int numOuts, SpeakerLayoutID layoutId);
};

} // namespace velnor
