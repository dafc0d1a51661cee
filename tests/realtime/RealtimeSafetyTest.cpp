// The audio thread never allocates: every block the plug-in processes is watched by a guard
// that counts the heap allocations made during the call.

#include "AllocationGuard.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace velnor
{

using test::AllocationGuard;
using test::ProcessorHarness;

namespace
{
    /** Processes one block of noise and returns the allocations made while doing so. */
    size_t allocationsInBlock (ProcessorHarness& harness, juce::AudioBuffer<float>& buffer, int numSamples, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        juce::MidiBuffer midi;

        AllocationGuard guard;
        harness.processor.processBlock (block, midi);
        return guard.count();
    }
} // namespace

TEST (RealtimeSafety, TheGuardSeesAllocations)
{
    AllocationGuard guard;
    auto allocated = std::make_unique<std::vector<float>> (100);
    EXPECT_EQ (guard.count(), 2u);
}

TEST (RealtimeSafety, NoAllocationInAnyLayoutBlockSizeOrRendererState)
{
    const int blockSizes[] = { 1, 7, 64, 480, 512, 1024, 4096 };
    juce::Random random (42);

    for (int layout = 0; layout < numSelectableLayouts; ++layout)
    {
        const auto& definition = findLayout (toLayoutId (layout));
        ProcessorHarness harness (juce::AudioChannelSet::canonicalChannelSet ((int) definition.speakers.size()));
        harness.setLayout (definition.id);
        harness.prepare (48000.0, 4096);
        ASSERT_TRUE (harness.settle()) << definition.name;

        juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 4096);

        for (const auto tarnOn : { 1.0f, 0.0f })
        {
            harness.setParameter (ParameterIDs::tarnOn, tarnOn);

            // Speakers fading: one solo starts fades on every other channel.
            harness.processor.getSpeakerActivity().solo (definition.id, definition.speakers.front().id);

            for (const auto blockSize : blockSizes)
                EXPECT_EQ (allocationsInBlock (harness, buffer, blockSize, random), 0u)
                    << definition.name << ", " << blockSize << " samples, Tarn On " << tarnOn;

            harness.processor.getSpeakerActivity().toggleSolo (definition.id, definition.speakers.front().id);
        }
    }
}

TEST (RealtimeSafety, NoAllocationThroughAWholeLayoutSwitch)
{
    ProcessorHarness harness (juce::AudioChannelSet::create7point1point4());
    harness.prepare (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 256);
    juce::Random random (7);
    harness.setLayout (SpeakerLayoutID::surround714Tp45);

    // Fade-out, silence while the chain is rebuilt on the message thread, fade-in.
    bool sawWaiting = false;
    const auto switched = test::runMessageLoopUntil ([&]
    {
        EXPECT_EQ (allocationsInBlock (harness, buffer, 256, random), 0u);
        sawWaiting = sawWaiting || harness.processor.getMainChain().isWaitingForUpdate();
        const auto* chain = dynamic_cast<const MainProcessor*> (harness.processor.getMainChain().getMainProcessor());
        return sawWaiting && chain != nullptr && chain->getLayout().id == SpeakerLayoutID::surround714Tp45
               && harness.processor.getMainChain().getUpdateState() == IGracefulUpdatableProcessor::running;
    }, 5000);

    ASSERT_TRUE (switched);

    for (int block = 0; block < 30; ++block)
        EXPECT_EQ (allocationsInBlock (harness, buffer, 256, random), 0u);
}

} // namespace velnor
