/*
 * Runs a MainChain built directly for one layout in 480-sample blocks at 48 kHz. A test sets
 * parameters or speaker states on a TestOwner, builds a chain from that owner's controls and
 * pushes noise or constant ones through it; the chain works in place, so the processed blocks are
 * the output compared. The order matters: what is set before the build holds from the first
 * sample, while a change made afterwards is reached through a fade. The speaker gains are kept in
 * the owner, so chains built from one owner share them.
 */
#include "dsp/MainChain.h"
#include "support/TestOwner.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    // Ten milliseconds at 48 kHz, so a 100 ms speaker fade spans ten blocks and a 50 ms gain ramp
    // five. The expected values below depend on this ratio.
    constexpr int blockSize = 480;
} // namespace

class MainChainTest : public ::testing::Test
{
protected:
    std::unique_ptr<MainChain> makeChain (SpeakerLayoutID layout, int numChannels, test::TestOwner& from)
    {
        return std::make_unique<MainChain> (layout, from.controls(), sampleRate, blockSize, numChannels);
    }

    std::unique_ptr<MainChain> makeChain (SpeakerLayoutID layout, int numChannels) { return makeChain (layout, numChannels, owner); }

    static juce::AudioBuffer<float> render (MainChain& chain, const juce::AudioBuffer<float>& input, int numChannels)
    {
        return test::renderBlocks (input, blockSize, numChannels, [&chain] (auto& block) { chain.process (block); });
    }

    // The chains are locals of the test bodies, so they are destroyed before this owner, whose
    // controls they keep following.
    test::TestOwner owner;
};

TEST_F (MainChainTest, ChannelsBeyondTheLayoutNeverReachTheRenderer)
{
    // Two owners, so that both chains start from the same speaker fades.
    test::TestOwner otherOwner;
    auto withExtras = makeChain (SpeakerLayoutID::surround51, 8);
    auto without = makeChain (SpeakerLayoutID::surround51, 8, otherOwner);

    auto input = test::makeNoise (8, 9600, 11);
    auto sixOnly = input;
    sixOnly.clear (6, 0, 9600);
    sixOnly.clear (7, 0, 9600);

    const auto a = render (*withExtras, input, 8);
    const auto b = render (*without, sixOnly, 8);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT (test::maxAbsDifference (a.getReadPointer (channel), b.getReadPointer (channel), 9600), 1e-5f);

    // Two silent outputs would also pass the comparison above, so the second half of the left ear
    // must carry signal.
    EXPECT_GT (a.getRMSLevel (0, 4800, 4800), 0.0f);

    // Only the ears leave the chain.
    for (int channel = 2; channel < 8; ++channel)
        EXPECT_EQ (a.getMagnitude (channel, 0, 9600), 0.0f) << channel;
}

TEST_F (MainChainTest, TarnOffPassesTheLayoutsFirstTwoChannelsScaledByTheGain)
{
    owner.setParameterValue (ParameterIDs::tarnOn, 0.0f);
    owner.setParameterValue (ParameterIDs::masterGain, -6.0f);

    // One speaker: input channel 1 is unused, so the right ear is silent.
    auto chain = makeChain (SpeakerLayoutID::lfe, 2);

    const auto input = test::makeNoise (2, 4800, 5);
    const auto out = render (*chain, input, 2);
    // -6 dB as a factor: 10^(-6/20) = 10^-0.3, about 0.501.
    const auto gain = (float) std::pow (10.0, -0.3);

    // A stride of 97 shares no factor with the block size of 480, so the checks land at changing
    // offsets within the blocks.
    for (int i = 0; i < 4800; i += 97)
        EXPECT_NEAR (out.getSample (0, i), gain * input.getSample (0, i), 1e-6f);

    EXPECT_EQ (out.getMagnitude (1, 0, 4800), 0.0f);
}

TEST_F (MainChainTest, MutingASpeakerFadesItsChannelOverOneHundredMilliseconds)
{
    owner.setParameterValue (ParameterIDs::tarnOn, 0.0f);
    auto chain = makeChain (SpeakerLayoutID::surround51, 6);

    // Soloing C mutes the speaker on channel 0, which is the one measured. The solo comes after
    // the build because a new chain starts its speakers at their set state, which would leave no
    // fade to see.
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

        // Block 3 at sample 240, for example, runs from 0.7 to 0.6 and gives 0.65. Blocks 10 and
        // 11 are clamped to 0, so the channel must also stay silent once the fade is over.
        for (int i : { 0, 240, 479 })
            EXPECT_NEAR (out.getSample (0, block * blockSize + i), start + (end - start) * (float) i / (float) blockSize, 1e-5f)
                << "block " << block << " sample " << i;
    }
}

TEST_F (MainChainTest, ANewChainStartsEverySpeakerWhereItIsSetAndAZeroSampleBlockChangesNoFade)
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
    chain->process (empty);
    // R30 is active by now but its gain is still 0: a fade advances by the samples processed, and
    // the block held none.
    EXPECT_EQ (owner.speakerActivity.getSpeakers (SpeakerLayoutID::stereo)[1].gain.load(), 0.0f);

    // Settled on request: the next block starts at the destination.
    chain->settle();
    auto block = test::makeNoise (2, blockSize, 3);
    chain->process (block);
    // One block moves a fade by only a tenth, so R30 can be at exactly 1 here only because of the
    // settle.
    expectSettled();
}

TEST_F (MainChainTest, ABuiltChainStartsWithTheGainAndSwitchAsSetAndFollowsThemInSeconds)
{
    owner.setParameterValue (ParameterIDs::masterGain, -6.0f);
    owner.setParameterValue (ParameterIDs::tarnOn, 0.0f);
    auto chain = makeChain (SpeakerLayoutID::stereo, 2);

    // From the first sample: dry (the switch is off) at -6 dB.
    const auto input = test::makeNoise (2, blockSize, 4);
    const auto first = render (*chain, input, 2);
    const auto gain = (float) std::pow (10.0, -0.3);
    EXPECT_NEAR (first.getSample (0, 0), gain * input.getSample (0, 0), 1e-6f);
    // The last sample of the block has the same gain as its first, so no ramp ran inside it.
    EXPECT_NEAR (first.getSample (1, 479), gain * input.getSample (1, 479), 1e-6f);

    // To 0 dB over 50 ms: 2400 samples, so after five blocks of 480 and not before.
    owner.setParameterValue (ParameterIDs::masterGain, 0.0f);
    juce::AudioBuffer<float> ones (2, 6 * blockSize);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (ones.getWritePointer (channel), 1.0f, ones.getNumSamples());

    const auto out = render (*chain, ones, 2);
    // The ramp takes its first step on sample 0, so sample i has made i + 1 of 2400 steps. Sample
    // 1199 is therefore exactly halfway, about 0.501 + 0.499 * 0.5 = 0.751.
    EXPECT_NEAR (out.getSample (0, 1199), gain + (1.0f - gain) * 0.5f, 1e-4f);
    EXPECT_LT (out.getSample (0, 2398), 1.0f);
    // Step 2400 of 2400 must land on 1 exactly, without a rounding remainder, while the sample
    // before it is still one step short.
    EXPECT_EQ (out.getSample (0, 2399), 1.0f);
}

TEST_F (MainChainTest, RejectsLayoutsOutsideTheCatalogue)
{
    // The constructor itself throws, so a caller never holds a chain without a valid layout.
    EXPECT_THROW (makeChain (SpeakerLayoutID::invalid, 2), std::runtime_error);
}

} // namespace velnor
