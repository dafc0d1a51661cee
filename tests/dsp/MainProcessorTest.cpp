/*
 * Puts the same kinds of signal through MainProcessor, which is driven as a juce::AudioProcessor:
 * constructed with a bus layout and a speaker layout, prepared, then given audio and MIDI buffers
 * block by block. The fixture's helpers do the construction and preparation, cut the input into
 * blocks and, where a test needs a steady state, run silence through first. Parameters and speaker
 * states come from a TestOwner, which also holds the speaker gains that the processor moves. The
 * tests depend on whether a change is made before the prepare, before the settling or after it.
 */
#include "dsp/MainProcessor.h"
#include "support/TestOwner.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    juce::AudioProcessor::BusesLayout busesFor (int numIns, int numOuts)
    {
        // One input bus and one output bus; each inner brace is the list of buses for one
        // direction.
        return { { juce::AudioChannelSet::canonicalChannelSet (numIns) }, { juce::AudioChannelSet::canonicalChannelSet (numOuts) } };
    }
} // namespace

class MainProcessorTest : public ::testing::Test
{
protected:
    std::unique_ptr<MainProcessor> makeChain (SpeakerLayoutID layout, int numIns, int numOuts = 2)
    {
        auto chain = std::make_unique<MainProcessor> (owner, owner.speakerActivity, busesFor (numIns, numOuts), layout);
        // The processing stages are built here, so a processor must not be given a block before
        // this call.
        chain->prepareToPlay (sampleRate, blockSize);
        return chain;
    }

    static juce::AudioBuffer<float> render (MainProcessor& chain, const juce::AudioBuffer<float>& input, int numChannels)
    {
        return test::renderBlocks (input, blockSize, numChannels, [&chain] (auto& block)
        {
            // A fresh, empty MIDI buffer for each block, because processBlock requires one and no
            // test sends events.
            juce::MidiBuffer midi;
            chain.processBlock (block, midi);
        });
    }

    /** Lets every fade in the chain settle (speaker fades, the gain ramp, the dry/wet mix). */
    static void settle (MainProcessor& chain, int numChannels)
    {
        // The cast applies before the division: 48000 / 4 = 12000 samples, or 25 blocks. That
        // quarter of a second outlasts the 100 ms speaker fade with room to spare.
        juce::AudioBuffer<float> silence (numChannels, (int) sampleRate / 4);
        silence.clear();
        render (chain, silence, numChannels);
    }

    test::TestOwner owner;
};

TEST_F (MainProcessorTest, ChannelsBeyondTheLayoutNeverReachTheRenderer)
{
    // Two owners, so that both chains start from the same speaker fades.
    test::TestOwner otherOwner;
    auto withExtras = makeChain (SpeakerLayoutID::surround51, 8);
    // Built by hand because makeChain ties a processor to the fixture's owner. The buses must
    // match those of the other chain, so that the content of channels 6 and 7 is the only
    // difference.
    auto without = std::make_unique<MainProcessor> (otherOwner, otherOwner.speakerActivity, busesFor (8, 2), SpeakerLayoutID::surround51);
    without->prepareToPlay (sampleRate, blockSize);

    auto input = test::makeNoise (8, 9600, 11);
    auto sixOnly = input;
    sixOnly.clear (6, 0, 9600);
    sixOnly.clear (7, 0, 9600);

    const auto a = render (*withExtras, input, 8);
    const auto b = render (*without, sixOnly, 8);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (test::maxAbsDifference (a.getReadPointer (channel), b.getReadPointer (channel), 9600), 1e-5f);

    // Guards against both outputs agreeing merely because they are silent.
    EXPECT_GT (a.getRMSLevel (0, 4800, 4800), 0.0f);
}

TEST_F (MainProcessorTest, TarnOffPassesTheLayoutsFirstTwoChannelsScaledByTheGain)
{
    owner.setParameterValue (ParameterIDs::tarnOn, 0.0f);
    owner.setParameterValue (ParameterIDs::masterGain, -6.0f);

    auto chain = makeChain (SpeakerLayoutID::lfe, 2); // one speaker: input channel 1 is unused
    // Without this, a gain ramp or dry/wet mix still under way could shift the first samples away
    // from the constant factor expected below.
    settle (*chain, 2);

    const auto input = test::makeNoise (2, 4800, 5);
    const auto out = render (*chain, input, 2);
    const auto gain = (float) std::pow (10.0, -0.3);

    for (int i = 0; i < 4800; i += 97)
        EXPECT_NEAR (out.getSample (0, i), gain * input.getSample (0, i), 1e-6f);

    // Input channel 1 carries noise, so an exact zero shows that it was dropped and not just
    // turned down.
    EXPECT_EQ (out.getMagnitude (1, 0, 4800), 0.0f);
}

TEST_F (MainProcessorTest, MutingASpeakerFadesItsChannelOverOneHundredMilliseconds)
{
    owner.setParameterValue (ParameterIDs::tarnOn, 0.0f);
    auto chain = makeChain (SpeakerLayoutID::surround51, 6);
    settle (*chain, 6);

    // Must follow the settling: 250 ms of silence would use up the whole 100 ms fade, and block 0
    // would already be silent instead of starting at 1.
    owner.speakerActivity.solo (SpeakerLayoutID::surround51, SpeakerID::C);

    juce::AudioBuffer<float> ones (6, 12 * blockSize);
    for (int channel = 0; channel < 6; ++channel)
        juce::FloatVectorOperations::fill (ones.getWritePointer (channel), 1.0f, ones.getNumSamples());

    const auto out = render (*chain, ones, 6);

    // 480 samples at 48 kHz are a tenth of the fade: block k runs from 1 - k/10 to 1 - (k+1)/10.
    for (int block = 0; block < 12; ++block)
    {
        const auto start = std::max (0.0f, 1.0f - 0.1f * (float) block);
        const auto end = std::max (0.0f, 1.0f - 0.1f * (float) (block + 1));

        // The start, middle and end of each block are enough to tell a straight line from a step
        // at the block edges. Block 9 falls from 0.1 to 0, so its sample 240 is expected at 0.05.
        for (int i : { 0, 240, 479 })
            EXPECT_NEAR (out.getSample (0, block * blockSize + i), start + (end - start) * (float) i / (float) blockSize, 1e-5f)
                << "block " << block << " sample " << i;
    }
}

TEST_F (MainProcessorTest, ABlockWithTooFewChannelsPassesUntouched)
{
    auto chain = makeChain (SpeakerLayoutID::surround51, 6);
    // One channel where the 5.1 layout needs six. The processor works in place, so a copy is kept
    // to compare against.
    auto input = test::makeNoise (1, blockSize, 2);
    const auto original = input;

    juce::MidiBuffer midi;
    chain->processBlock (input, midi);
    // The tolerance is zero: the block must come back bit for bit, without even a gain applied.
    EXPECT_EQ (test::maxAbsDifference (input.getReadPointer (0), original.getReadPointer (0), blockSize), 0.0f);
}

TEST_F (MainProcessorTest, APrepareStartsEverySpeakerWhereItIsSetAndAZeroSampleBlockChangesNoFade)
{
    owner.speakerActivity.solo (SpeakerLayoutID::stereo, SpeakerID::L30);
    auto chain = makeChain (SpeakerLayoutID::stereo, 2);
    const auto expectSettled = [this]
    {
        for (const auto& entry : owner.speakerActivity.getSpeakers (SpeakerLayoutID::stereo))
            EXPECT_EQ (entry.gain.load(), entry.active.load() ? 1.0f : 0.0f) << entry.speaker.label;
    };
    expectSettled();

    owner.speakerActivity.toggleSolo (SpeakerLayoutID::stereo, SpeakerID::L30); // both on: R30 starts fading in
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    chain->processBlock (empty, midi);
    // Entry 1 is R30, muted by the solo when the processor was prepared. It is active again, but
    // with no samples processed its gain has not left 0.
    EXPECT_EQ (owner.speakerActivity.getSpeakers (SpeakerLayoutID::stereo)[1].gain.load(), 0.0f);

    // Settled on request: the next block starts at the destination.
    chain->settleOnNextBlock();
    // A single block is a tenth of a speaker fade, so without the request R30 would reach only
    // about 0.1 and the check below would fail.
    auto block = test::makeNoise (2, blockSize, 3);
    chain->processBlock (block, midi);
    expectSettled();
}

TEST_F (MainProcessorTest, EachPrepareBuildsFreshStages)
{
    auto chain = makeChain (SpeakerLayoutID::stereo, 2);
    // Kept as a bare address for comparison only; the second prepare replaces the renderer, so
    // this pointer must not be dereferenced afterwards.
    const auto* firstRenderer = chain->getProcessingStages().renderer.get();
    chain->prepareToPlay (sampleRate, blockSize);
    EXPECT_NE (chain->getProcessingStages().renderer.get(), firstRenderer);
    EXPECT_EQ (chain->getName(), "MainProcessor");
    EXPECT_EQ (chain->getLayout().id, SpeakerLayoutID::stereo);
}

} // namespace velnor
