#pragma once

#include "BinauralProcessor.h"
#include "GainProcessor.h"

namespace velnor
{

/** The main chain's stages in processing order, gain then renderer, each configured for the
    chain's channels. They are called one after the other: a processor graph would add nothing
    for a fixed line of two stages, and would allocate whenever the block length changes. */
struct ProcessingStages
{
    std::unique_ptr<GainProcessor> gainStage;
    std::unique_ptr<BinauralProcessor> renderer;

    /** Builds both stages for a layout, not yet prepared. */
    static std::unique_ptr<ProcessingStages> build (double sampleRate, int blockSize,
                                                    int numIns, int numOuts, SpeakerLayoutID layoutId);

    /** Prepares both stages; throws what the renderer throws. */
    void prepare (double sampleRate, int blockSize);

    void release();
    void reset();

    /** The next block starts with the gain and the renderer's mix where they are set. */
    void settle() noexcept;

    /** Renders in place: the ear signals end up in channels 0 and 1. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
};

} // namespace velnor
