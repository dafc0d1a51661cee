#include "dsp/ChainSwitcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int fadeLength = 2400; // 50 ms

    double gainOfDb (double decibels) { return decibels > -48.0 ? std::pow (10.0, decibels / 20.0) : 0.0; }

    /** Writes a constant into every sample, and counts its blocks. */
    class ConstantChain final : public AudioChain
    {
    public:
        explicit ConstantChain (float valueToWrite, int* blocksProcessed = nullptr)
            : value (valueToWrite), counter (blocksProcessed) {}

        void process (juce::AudioBuffer<float>& buffer) noexcept override
        {
            if (counter != nullptr)
                ++*counter;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
        }

        const float value;
        int* const counter;
    };
} // namespace

class ChainSwitcherTest : public ::testing::Test
{
protected:
    void SetUp() override { switcher.install (std::make_unique<ConstantChain> (1.0f, &blocksOfFirst), sampleRate); }

    juce::AudioBuffer<float> process (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        switcher.process (buffer);
        return buffer;
    }

    /** Processes blocks until the fade-out completes; returns the number of samples it took. */
    int fadeOut (int blockSize)
    {
        int samples = 0;
        while (switcher.getState() == ChainSwitcher::State::fadingOut)
        {
            process (blockSize);
            samples += blockSize;
        }
        return samples;
    }

    int blocksOfFirst = 0;
    ChainSwitcher switcher;
};

TEST_F (ChainSwitcherTest, RunsAtUnityUntilAskedAndFadesOutLinearlyInDecibels)
{
    auto steady = process (480);
    EXPECT_EQ (steady.getSample (0, 0), 1.0f);
    EXPECT_EQ (steady.getSample (1, 479), 1.0f);

    EXPECT_TRUE (switcher.requestFadeOut());
    EXPECT_FALSE (switcher.requestFadeOut());

    // 480-sample blocks: -9.6 dB per block, linear in amplitude within each block.
    for (int block = 0; block < 5; ++block)
    {
        const auto out = process (480);
        const auto startGain = gainOfDb (-9.6 * block);
        const auto endGain = gainOfDb (-9.6 * (block + 1));

        for (int i : { 0, 137, 479 })
            EXPECT_NEAR (out.getSample (0, i), startGain + (endGain - startGain) * i / 480.0, 1e-5) << block << " " << i;
    }

    EXPECT_EQ (switcher.getState(), ChainSwitcher::State::silent);
}

TEST_F (ChainSwitcherTest, FadeOutCompletesAtMinus47Point9Decibels)
{
    for (int blockSize : { 64, 100, 1, 333 })
    {
        ChainSwitcher fresh;
        fresh.install (std::make_unique<ConstantChain> (1.0f), sampleRate);
        fresh.requestFadeOut();

        int samples = 0;
        juce::AudioBuffer<float> buffer (1, blockSize);

        while (fresh.getState() != ChainSwitcher::State::silent)
        {
            fresh.process (buffer);
            samples += blockSize;
        }

        // 47.9 of 48 dB of the fade, rounded up to whole blocks.
        const auto needed = (int) std::ceil (fadeLength * 47.9 / 48.0);
        EXPECT_GE (samples, needed) << blockSize;
        EXPECT_LT (samples, needed + blockSize) << blockSize;
    }
}

TEST_F (ChainSwitcherTest, SilentUntilAChainIsPublishedThenFadesItInFromTheLevelReached)
{
    switcher.requestFadeOut();
    fadeOut (480);
    const auto processedBefore = blocksOfFirst;

    const auto silent = process (480);
    EXPECT_EQ (silent.getMagnitude (0, 480), 0.0f);
    EXPECT_EQ (blocksOfFirst, processedBefore);

    switcher.publish (std::make_unique<ConstantChain> (2.0f), false);
    EXPECT_EQ (switcher.getState(), ChainSwitcher::State::silent);

    // The fade-out stopped at exactly -48 dB with 480-sample blocks: the fade-in starts at 0.
    for (int block = 0; block < 5; ++block)
    {
        const auto out = process (480);
        const auto start = gainOfDb (-48.0 + 9.6 * block), end = gainOfDb (-48.0 + 9.6 * (block + 1));
        EXPECT_NEAR (out.getSample (0, 0), 2.0 * start, 2e-5);
        EXPECT_NEAR (out.getSample (0, 479), 2.0 * (start + (end - start) * 479.0 / 480.0), 2e-5);
    }

    EXPECT_EQ (process (64).getSample (0, 63), 2.0f);
    EXPECT_EQ (blocksOfFirst, processedBefore);
    EXPECT_EQ (switcher.getState(), ChainSwitcher::State::running);

    // The replaced chain was given back, and is freed on the builder's side.
    switcher.freeRetired();
}

TEST_F (ChainSwitcherTest, AChainThatFadesInWaitsForTheFadeOut)
{
    switcher.requestFadeOut();
    process (480);
    switcher.publish (std::make_unique<ConstantChain> (2.0f), false);

    // The old chain goes on fading; the new one is taken once the audio thread is silent.
    const auto fading = process (480);
    EXPECT_GT (fading.getSample (0, 0), 0.0f);
    EXPECT_LT (fading.getSample (0, 0), 1.0f);
    fadeOut (480);
    EXPECT_TRUE (switcher.hasPublishedChain());
    EXPECT_GT (process (480).getSample (0, 479), 0.0f);
    EXPECT_FALSE (switcher.hasPublishedChain());
}

TEST_F (ChainSwitcherTest, AFadeOutDuringAFadeInStartsFromTheLevelReached)
{
    switcher.requestFadeOut();
    fadeOut (480);
    switcher.publish (std::make_unique<ConstantChain> (1.0f), false);

    process (480);
    process (480); // now at -28.8 dB
    switcher.requestFadeOut();

    // From -28.8 dB the ramp to -48 dB still takes 2400 samples: -3.84 dB per block.
    const auto out = process (480);
    EXPECT_NEAR (out.getSample (0, 0), gainOfDb (-28.8), 1e-5);
    EXPECT_NEAR (out.getSample (0, 479), gainOfDb (-28.8) + (gainOfDb (-32.64) - gainOfDb (-28.8)) * 479.0 / 480.0, 1e-5);

    // The ramp lasts the full 50 ms from where it starts, so 4 more blocks to -47.9 dB.
    EXPECT_EQ (fadeOut (480), 4 * 480);
}

TEST_F (ChainSwitcherTest, ResumingFadesTheSameChainBackIn)
{
    switcher.requestFadeOut();
    process (480); // -9.6 dB
    EXPECT_TRUE (switcher.resume());
    const auto out = process (480);
    EXPECT_NEAR (out.getSample (0, 0), gainOfDb (-9.6), 1e-5);
    EXPECT_GT (out.getSample (0, 479), out.getSample (0, 0));

    switcher.requestFadeOut();
    fadeOut (480);
    EXPECT_TRUE (switcher.resume());
    EXPECT_FALSE (switcher.resume());
    EXPECT_EQ (switcher.getState(), ChainSwitcher::State::running);
}

TEST_F (ChainSwitcherTest, AChainPublishedAtOnceSoundsAtFullLevelFromTheNextBlockInEveryState)
{
    enum class Before { running, fadingOut, silent, chainWaiting };

    for (const auto before : { Before::running, Before::fadingOut, Before::silent, Before::chainWaiting })
    {
        ChainSwitcher fresh;
        fresh.install (std::make_unique<ConstantChain> (1.0f), sampleRate);
        juce::AudioBuffer<float> buffer (2, 480);

        if (before != Before::running)
        {
            fresh.requestFadeOut();
            fresh.process (buffer);
        }

        if (before == Before::silent || before == Before::chainWaiting)
            while (fresh.getState() != ChainSwitcher::State::silent)
                fresh.process (buffer);

        if (before == Before::chainWaiting)
            fresh.publish (std::make_unique<ConstantChain> (2.0f), false);

        fresh.publish (std::make_unique<ConstantChain> (3.0f), true);
        fresh.process (buffer);

        EXPECT_EQ (buffer.getSample (0, 0), 3.0f) << (int) before;
        EXPECT_EQ (buffer.getSample (1, 479), 3.0f) << (int) before;
        EXPECT_EQ (fresh.getState(), ChainSwitcher::State::running) << (int) before;
        EXPECT_FALSE (fresh.hasPublishedChain());
    }
}

TEST_F (ChainSwitcherTest, ASettleBringsTheCurrentChainToFullLevelFromAnyState)
{
    switcher.requestFadeOut();
    fadeOut (480);
    switcher.requestSettle();

    const auto out = process (480);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (switcher.getState(), ChainSwitcher::State::running);
}

TEST_F (ChainSwitcherTest, AResetRequestedFromAnyThreadTakesEffectInTheNextBlock)
{
    class Remembering final : public AudioChain
    {
    public:
        void process (juce::AudioBuffer<float>& buffer) noexcept override { buffer.clear(); ++blocks; }
        void reset() noexcept override { resetAfterBlocks = blocks; }
        int blocks = 0, resetAfterBlocks = -1;
    };

    auto chain = std::make_unique<Remembering>();
    auto& remembering = *chain;
    switcher.install (std::move (chain), sampleRate);
    process (64);

    switcher.requestReset();
    EXPECT_EQ (remembering.resetAfterBlocks, -1) << "nothing happens outside a block";
    process (64);
    EXPECT_EQ (remembering.resetAfterBlocks, 1) << "reset before the block was rendered";
    process (64);
    EXPECT_EQ (remembering.resetAfterBlocks, 1) << "once";
}

TEST (ChainSwitcherHandOver, PublishingInATightLoopWhileTheAudioThreadProcesses)
{
    // Every chain published is either taken by the audio thread or freed by the builder, never
    // read by one after the other freed it (the sanitizer builds run this).
    ChainSwitcher switcher;
    switcher.install (std::make_unique<ConstantChain> (1.0f), sampleRate);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 32);

        while (running)
        {
            switcher.process (buffer);
            ++blocks;
        }
    });

    for (int i = 0; i < 20000 || blocks.load() < 1000; ++i)
    {
        switcher.publish (std::make_unique<ConstantChain> ((float) (i % 7)), i % 2 == 0);

        if (i % 64 == 0)
        {
            switcher.requestFadeOut();
            switcher.resume();
        }
    }

    running = false;
    audio.join();
    switcher.freeRetired();
    EXPECT_GT (blocks.load(), 0);
}

TEST (ChainSwitcherFadeGain, IsExactlyZeroAtTheBottom)
{
    EXPECT_EQ (ChainSwitcher::fadeGain (-48.0f), 0.0f);
    EXPECT_EQ (ChainSwitcher::fadeGain (-60.0f), 0.0f);
    EXPECT_NEAR (ChainSwitcher::fadeGain (-47.9f), 0.00403, 1e-5);
    EXPECT_EQ (ChainSwitcher::fadeGain (0.0f), 1.0f);
}

} // namespace velnor
