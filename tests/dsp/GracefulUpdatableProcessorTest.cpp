#include "dsp/GracefulUpdatableMainProcessor.h"
#include "support/TestOwner.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int fadeLength = 2400; // 50 ms

    double gainOfDb (double decibels) { return decibels > -48.0 ? std::pow (10.0, decibels / 20.0) : 0.0; }

    /** Inner processing that writes a constant 1 and counts what happens to it. */
    class Switcher final : public IGracefulUpdatableProcessor
    {
    public:
        int numProcessed = 0, numUpdates = 0, numFadeOuts = 0, numFadeIns = 0;

    private:
        void prepareInner (double, int) override {}
        void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            ++numProcessed;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, buffer.getNumSamples());
        }
        void performUpdate() override { ++numUpdates; finishUpdate(); }
        void fadeOutStarted() override { ++numFadeOuts; }
        void fadeInStarted() override { ++numFadeIns; }
    };
} // namespace

class GracefulSwitchingTest : public ::testing::Test
{
protected:
    void SetUp() override { switcher.prepareToPlay (sampleRate, 4096); }

    juce::AudioBuffer<float> process (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        juce::MidiBuffer midi;
        switcher.processBlock (buffer, midi);
        return buffer;
    }

    /** Processes blocks until the fade-out completes; returns the number of samples it took. */
    int fadeOut (int blockSize)
    {
        int samples = 0;
        while (switcher.getUpdateState() == IGracefulUpdatableProcessor::fadingOut)
        {
            process (blockSize);
            samples += blockSize;
        }
        return samples;
    }

    Switcher switcher;
};

TEST_F (GracefulSwitchingTest, RunsAtUnityUntilAskedAndFadesOutLinearlyInDecibels)
{
    auto steady = process (480);
    EXPECT_EQ (steady.getSample (0, 0), 1.0f);
    EXPECT_EQ (steady.getSample (1, 479), 1.0f);

    switcher.requestUpdate();
    EXPECT_EQ (switcher.numFadeOuts, 1);

    // 480-sample blocks: -9.6 dB per block, linear in amplitude within each block.
    for (int block = 0; block < 5; ++block)
    {
        const auto out = process (480);
        const auto startGain = gainOfDb (-9.6 * block);
        const auto endGain = gainOfDb (-9.6 * (block + 1));

        for (int i : { 0, 137, 479 })
            EXPECT_NEAR (out.getSample (0, i), startGain + (endGain - startGain) * i / 480.0, 1e-5) << block << " " << i;
    }

    EXPECT_TRUE (switcher.isWaitingForUpdate());
    EXPECT_EQ (switcher.getFadeLengthInSamples(), fadeLength);
}

TEST_F (GracefulSwitchingTest, FadeOutCompletesAtMinus47Point9Decibels)
{
    for (int blockSize : { 64, 100, 1, 333 })
    {
        Switcher fresh;
        fresh.prepareToPlay (sampleRate, 512);
        fresh.requestUpdate();

        int samples = 0;
        juce::AudioBuffer<float> buffer (1, blockSize);
        juce::MidiBuffer midi;

        while (! fresh.isWaitingForUpdate())
        {
            fresh.processBlock (buffer, midi);
            samples += blockSize;
        }

        // 47.9 of 48 dB of the fade, rounded up to whole blocks.
        const auto needed = (int) std::ceil (fadeLength * 47.9 / 48.0);
        EXPECT_GE (samples, needed) << blockSize;
        EXPECT_LT (samples, needed + blockSize) << blockSize;
    }
}

TEST_F (GracefulSwitchingTest, SilentWhileWaitingThenFadesInFromTheLevelReached)
{
    switcher.requestUpdate();
    fadeOut (480);
    const auto processedBefore = switcher.numProcessed;

    const auto silent = process (480);
    EXPECT_EQ (silent.getMagnitude (0, 480), 0.0f);
    EXPECT_EQ (switcher.numProcessed, processedBefore);

    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return switcher.numUpdates == 1; }, 10000));
    EXPECT_EQ (switcher.getUpdateState(), IGracefulUpdatableProcessor::running);
    EXPECT_EQ (switcher.numFadeIns, 1);

    // The fade-out stopped at exactly -48 dB with 480-sample blocks: the fade-in starts at 0.
    for (int block = 0; block < 5; ++block)
    {
        const auto out = process (480);
        EXPECT_NEAR (out.getSample (0, 0), gainOfDb (-48.0 + 9.6 * block), 1e-5);
        EXPECT_NEAR (out.getSample (0, 479), gainOfDb (-48.0 + 9.6 * block) + (gainOfDb (-48.0 + 9.6 * (block + 1)) - gainOfDb (-48.0 + 9.6 * block)) * 479.0 / 480.0, 1e-5);
    }

    EXPECT_EQ (process (64).getSample (0, 63), 1.0f);
}

TEST_F (GracefulSwitchingTest, RequestsDuringAnUpdateAreCoveredByIt)
{
    switcher.requestUpdate();
    switcher.requestUpdate();
    process (480);
    switcher.requestUpdate();
    fadeOut (480);
    switcher.requestUpdate();

    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return switcher.numUpdates == 1; }, 10000));
    test::runMessageLoop (50);
    EXPECT_EQ (switcher.numUpdates, 1);
    EXPECT_EQ (switcher.numFadeOuts, 1);
}

TEST_F (GracefulSwitchingTest, ARequestDuringAFadeInFadesOutFromTheLevelReached)
{
    switcher.requestUpdate();
    fadeOut (480);
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return switcher.numUpdates == 1; }, 10000));

    process (480);
    process (480); // now at -28.8 dB
    switcher.requestUpdate();

    // From -28.8 dB the ramp to -48 dB still takes 2400 samples: -3.84 dB per block.
    const auto out = process (480);
    EXPECT_NEAR (out.getSample (0, 0), gainOfDb (-28.8), 1e-5);
    EXPECT_NEAR (out.getSample (0, 479), gainOfDb (-28.8) + (gainOfDb (-32.64) - gainOfDb (-28.8)) * 479.0 / 480.0, 1e-5);

    // The ramp lasts the full 50 ms from where it starts, so 4 more blocks to -47.9 dB.
    EXPECT_EQ (fadeOut (480), 4 * 480);
}

TEST_F (GracefulSwitchingTest, APrepareDuringAFadeOutCompletesItInTheNextBlock)
{
    switcher.requestUpdate();
    process (480);
    switcher.prepareToPlay (sampleRate, 512);

    const auto out = process (64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (switcher.isWaitingForUpdate());
}

TEST (GracefulFadeGain, IsExactlyZeroAtTheBottom)
{
    EXPECT_EQ (IGracefulUpdatableProcessor::fadeGain (-48.0f), 0.0f);
    EXPECT_EQ (IGracefulUpdatableProcessor::fadeGain (-60.0f), 0.0f);
    EXPECT_NEAR (IGracefulUpdatableProcessor::fadeGain (-47.9f), 0.00403, 1e-5);
    EXPECT_EQ (IGracefulUpdatableProcessor::fadeGain (0.0f), 1.0f);
}

//==============================================================================
namespace
{
    /** A chain that writes its layout id + 1 into every sample. */
    class FakeChain final : public IMainProcessor
    {
    public:
        explicit FakeChain (SpeakerLayoutID id) : layoutId (id) {}

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), (float) toIndex (layoutId) + 1.0f, buffer.getNumSamples());
        }

        using IMainProcessor::processBlock;

        const SpeakerLayoutID layoutId;
    };

    class FakeFactory final : public IMainProcessorFactory
    {
    public:
        FakeFactory (std::vector<SpeakerLayoutID>& log, const std::atomic<int>& buildMs, std::atomic<int>& started)
            : built (log), buildMilliseconds (buildMs), buildsStarted (started) {}

        std::unique_ptr<IMainProcessor> create (juce::AudioProcessor&, SpeakerActivityManager&,
                                                const juce::AudioProcessor::BusesLayout&, SpeakerLayoutID id) override
        {
            ++buildsStarted;
            std::this_thread::sleep_for (std::chrono::milliseconds (buildMilliseconds.load()));
            built.push_back (id);
            return std::make_unique<FakeChain> (id);
        }

        std::vector<SpeakerLayoutID>& built;
        const std::atomic<int>& buildMilliseconds;
        std::atomic<int>& buildsStarted;
    };
} // namespace

class MainChainSwitchingTest : public ::testing::Test
{
protected:
    MainChainSwitchingTest()
        : wrapper (owner, owner.speakerActivity, std::make_unique<FakeFactory> (built, buildMilliseconds, buildsStarted))
    {
        wrapper.prepareToPlay (sampleRate, 480);
    }

    float processOne()
    {
        juce::AudioBuffer<float> buffer (2, 480);
        buffer.clear();
        juce::MidiBuffer midi;
        wrapper.processBlock (buffer, midi);
        return buffer.getSample (0, 479);
    }

    /** Plays blocks while the message loop runs, until the output settles on `value`. */
    bool playUntil (float value, int timeoutMs)
    {
        return test::runMessageLoopUntil ([&] { return processOne() == value; }, timeoutMs);
    }

    test::TestOwner owner;
    std::vector<SpeakerLayoutID> built;
    std::atomic<int> buildMilliseconds { 0 }, buildsStarted { 0 };
    GracefulUpdatableMainProcessor wrapper;
};

TEST_F (MainChainSwitchingTest, RendersFromTheFirstBlockAfterThePrepareThenSwitchesOnLayoutChanges)
{
    EXPECT_EQ (processOne(), 1.0f);
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo }));

    owner.setLayout (SpeakerLayoutID::surround51);
    ASSERT_TRUE (playUntil (6.0f, 15000));
    EXPECT_EQ (built.back(), SpeakerLayoutID::surround51);
}

TEST_F (MainChainSwitchingTest, TwoQuickChangesBuildOneChainForTheSecond)
{
    ASSERT_TRUE (playUntil (1.0f, 15000));

    owner.setLayout (SpeakerLayoutID::surround51);
    test::runMessageLoop (150); // the poll sees it and the fade-out starts
    processOne();
    owner.setLayout (SpeakerLayoutID::surround714Tp45);
    test::runMessageLoop (150); // the poll sees the second change while the fade-out is under way

    ASSERT_TRUE (playUntil (30.0f, 15000));
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo, SpeakerLayoutID::surround714Tp45 }));
}

TEST_F (MainChainSwitchingTest, FadesOutThenSilenceThenFadesInTheNewLayout)
{
    ASSERT_TRUE (playUntil (1.0f, 15000));
    owner.setLayout (SpeakerLayoutID::lcr);
    test::runMessageLoop (150); // the poll sees the change

    // The old layout fades (its value 1 scaled down), then the audio thread waits in silence.
    std::vector<float> peaks;
    while (! wrapper.isWaitingForUpdate())
        peaks.push_back (processOne());

    EXPECT_EQ (peaks.size(), 5u);
    EXPECT_TRUE (std::is_sorted (peaks.rbegin(), peaks.rend()));
    EXPECT_LE (peaks.front(), 1.0f);
    EXPECT_EQ (processOne(), 0.0f);
    EXPECT_EQ (processOne(), 0.0f);

    // Then the new layout (value 2) fades in from silence.
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return ! wrapper.isWaitingForUpdate(); }, 15000));
    peaks.clear();
    for (int block = 0; block < 6; ++block)
        peaks.push_back (processOne());

    EXPECT_LT (peaks.front(), 2.0f * 0.02f);
    EXPECT_TRUE (std::is_sorted (peaks.begin(), peaks.end()));
    EXPECT_EQ (peaks.back(), 2.0f);
    EXPECT_EQ (built.back(), SpeakerLayoutID::lcr);
}

TEST_F (MainChainSwitchingTest, APrepareForOtherBusesBuildsTheChainAgain)
{
    ASSERT_EQ (processOne(), 1.0f);

    wrapper.setBusesLayout ({ { juce::AudioChannelSet::create5point1() }, { juce::AudioChannelSet::stereo() } });
    wrapper.prepareToPlay (sampleRate, 480);

    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo, SpeakerLayoutID::stereo }));
    EXPECT_EQ (wrapper.getMainProcessor()->getBusesLayout(), wrapper.getBusesLayout());
}

TEST_F (MainChainSwitchingTest, APrepareDuringAFadeOutInstallsTheNewLayoutAtFullLevel)
{
    ASSERT_EQ (processOne(), 1.0f);
    owner.setLayout (SpeakerLayoutID::surround51);
    test::runMessageLoop (150); // the poll sees the change and starts the fade-out
    processOne();

    wrapper.prepareToPlay (sampleRate, 480);
    EXPECT_EQ (processOne(), 6.0f);
    EXPECT_EQ (built.back(), SpeakerLayoutID::surround51);
}

TEST_F (MainChainSwitchingTest, AnUpdateThatAHostThreadsPrepareEndedLeavesItsChainAlone)
{
    ASSERT_EQ (processOne(), 1.0f);
    owner.setLayout (SpeakerLayoutID::surround51);
    test::runMessageLoop (150); // the poll sees the change and starts the fade-out
    while (! wrapper.isWaitingForUpdate())
        processOne();

    // The host re-activates from its own thread just as the message thread comes to build the
    // chain: the prepare builds it first, and the audio thread may render it at once, so the
    // update waiting behind the prepare must not replace it.
    buildMilliseconds = 300;
    const auto buildsBefore = buildsStarted.load();
    std::thread host ([this] { wrapper.prepareToPlay (sampleRate, 480); });
    while (buildsStarted == buildsBefore)
        std::this_thread::yield();
    test::runMessageLoop (100); // the update waits for the prepare to finish
    host.join();
    buildMilliseconds = 0;

    auto* rendered = wrapper.getMainProcessor();
    EXPECT_EQ (processOne(), 6.0f);
    test::runMessageLoop (100);
    EXPECT_EQ (wrapper.getMainProcessor(), rendered);
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo, SpeakerLayoutID::surround51 }));
}

TEST_F (MainChainSwitchingTest, AnAdoptedLayoutSoundsFromTheNextBlockWithoutAFade)
{
    ASSERT_EQ (processOne(), 1.0f);

    // Handed over to the audio thread, which swaps it in at its next block.
    owner.setLayout (SpeakerLayoutID::surround51);
    wrapper.adoptSelectedLayout();
    EXPECT_EQ (processOne(), 6.0f);

    // Twice before the audio thread comes round: the later one sounds.
    owner.setLayout (SpeakerLayoutID::lcr);
    wrapper.adoptSelectedLayout();
    owner.setLayout (SpeakerLayoutID::surround714Tp45);
    wrapper.adoptSelectedLayout();
    EXPECT_EQ (processOne(), 30.0f);

    // The poll has nothing left to do, and the replaced chains are freed.
    test::runMessageLoop (250);
    EXPECT_EQ (processOne(), 30.0f);
    EXPECT_EQ (built.back(), SpeakerLayoutID::surround714Tp45);
    EXPECT_EQ (built.size(), 4u);
}

TEST_F (MainChainSwitchingTest, AnAdoptedLayoutEndsAFadeOutUnderWay)
{
    ASSERT_EQ (processOne(), 1.0f);
    owner.setLayout (SpeakerLayoutID::surround51);
    test::runMessageLoop (150);
    processOne(); // fading out towards 5.1

    owner.setLayout (SpeakerLayoutID::lcr);
    wrapper.adoptSelectedLayout();
    EXPECT_EQ (processOne(), 2.0f);

    test::runMessageLoop (250);
    EXPECT_EQ (processOne(), 2.0f);
    EXPECT_EQ (built.back(), SpeakerLayoutID::lcr);
}

} // namespace velnor
