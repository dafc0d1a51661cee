#include "dsp/MainChainManager.h"
#include "support/TestOwner.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    float valueOf (SpeakerLayoutID layout) { return (float) toIndex (layout) + 1.0f; }

    /** A chain that writes its layout's index + 1 into every sample. */
    class LayoutValueChain final : public AudioChain
    {
    public:
        explicit LayoutValueChain (SpeakerLayoutID layout) : value (valueOf (layout)) {}

        void process (juce::AudioBuffer<float>& buffer) noexcept override
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, buffer.getNumSamples());
        }

        const float value;
    };
} // namespace

class MainChainManagerTest : public ::testing::Test
{
protected:
    MainChainManagerTest()
        : manager ([this] { return owner.selectedLayout(); },
                   [this] (SpeakerLayoutID layout, const MainChainManager::Setup& chainSetup) { return build (layout, chainSetup); })
    {
        manager.prepare (setup);
    }

    std::unique_ptr<AudioChain> build (SpeakerLayoutID layout, const MainChainManager::Setup&)
    {
        ++buildsStarted;
        std::this_thread::sleep_for (std::chrono::milliseconds (buildMilliseconds.load()));

        if (layout == unbuildable)
            throw std::runtime_error ("the test says so.");

        built.push_back (layout);
        return std::make_unique<LayoutValueChain> (layout);
    }

    /** One block; returns its last sample. */
    float processOne()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        manager.process (buffer);
        return buffer.getSample (0, blockSize - 1);
    }

    /** Plays blocks while the message loop runs, until the output settles on `value`. */
    bool playUntil (float value, int timeoutMs)
    {
        return test::runMessageLoopUntil ([&] { return processOne() == value; }, timeoutMs);
    }

    /** The message thread's steps and the audio thread's blocks in turn, without the timer,
        until the selected layout plays at full level; false when it does not within 200 rounds. */
    bool stepUntilTheSelectionPlays()
    {
        for (int round = 0; round < 200; ++round)
        {
            manager.update();

            if (processOne() == valueOf (owner.selectedLayout()) && manager.isSettled())
                return true;
        }

        return false;
    }

    /** Blocks until the fade-out under way has ended in silence. */
    void playFadeOut()
    {
        while (manager.getSwitchState() == ChainSwitcher::State::fadingOut)
            processOne();
    }

    test::TestOwner owner;
    const MainChainManager::Setup setup { sampleRate, blockSize, 2 };
    std::vector<SpeakerLayoutID> built;
    std::atomic<int> buildMilliseconds { 0 }, buildsStarted { 0 };
    SpeakerLayoutID unbuildable = SpeakerLayoutID::invalid;
    MainChainManager manager;
};

TEST_F (MainChainManagerTest, RendersFromTheFirstBlockAfterThePrepareThenSwitchesOnLayoutChanges)
{
    EXPECT_EQ (processOne(), 1.0f);
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo }));

    owner.setLayout (SpeakerLayoutID::surround51);
    ASSERT_TRUE (playUntil (6.0f, 15000));
    EXPECT_EQ (built.back(), SpeakerLayoutID::surround51);
}

TEST_F (MainChainManagerTest, TwoQuickChangesBuildOneChainForTheSecond)
{
    owner.setLayout (SpeakerLayoutID::surround51);
    manager.update(); // the fade-out starts
    processOne();
    owner.setLayout (SpeakerLayoutID::surround714Tp45);
    manager.update(); // the second change while the fade-out is under way

    ASSERT_TRUE (stepUntilTheSelectionPlays());
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo, SpeakerLayoutID::surround714Tp45 }));
}

TEST_F (MainChainManagerTest, FadesOutThenSilenceThenFadesInTheNewLayout)
{
    owner.setLayout (SpeakerLayoutID::lcr);
    test::runMessageLoop (150); // the poll sees the change

    // The old layout fades (its value 1 scaled down), then the audio thread waits in silence.
    std::vector<float> peaks;
    while (manager.getSwitchState() == ChainSwitcher::State::fadingOut)
        peaks.push_back (processOne());

    EXPECT_EQ (peaks.size(), 5u);
    EXPECT_TRUE (std::is_sorted (peaks.rbegin(), peaks.rend()));
    EXPECT_LE (peaks.front(), 1.0f);
    EXPECT_EQ (processOne(), 0.0f);
    EXPECT_EQ (processOne(), 0.0f);

    // Then the new layout (value 2) fades in from silence.
    ASSERT_TRUE (test::runMessageLoopUntil ([this] { return manager.getChainLayout() == SpeakerLayoutID::lcr; }, 15000));
    peaks.clear();
    for (int block = 0; block < 6; ++block)
        peaks.push_back (processOne());

    EXPECT_LT (peaks.front(), 2.0f * 0.02f);
    EXPECT_TRUE (std::is_sorted (peaks.begin(), peaks.end()));
    EXPECT_EQ (peaks.back(), 2.0f);
    EXPECT_EQ (built.back(), SpeakerLayoutID::lcr);
}

TEST_F (MainChainManagerTest, APrepareForAnotherSetUpBuildsTheChainAgain)
{
    ASSERT_EQ (processOne(), 1.0f);
    manager.prepare ({ sampleRate, blockSize, 6 });
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo, SpeakerLayoutID::stereo }));
    EXPECT_EQ (processOne(), 1.0f);
}

TEST_F (MainChainManagerTest, AnUpdateThatAHostThreadsPrepareEndedLeavesItsChainAlone)
{
    owner.setLayout (SpeakerLayoutID::surround51);
    manager.update();
    playFadeOut();

    // The host re-activates from its own thread just as the message thread comes to build the
    // chain: the prepare builds it first, and the audio thread may render it at once, so the
    // update waiting behind the prepare must not replace it.
    buildMilliseconds = 300;
    const auto buildsBefore = buildsStarted.load();
    std::thread host ([this] { manager.prepare (setup); });
    while (buildsStarted == buildsBefore)
        std::this_thread::yield();
    manager.update(); // finds the prepare building, and leaves it alone
    host.join();
    buildMilliseconds = 0;

    EXPECT_EQ (processOne(), 6.0f);
    manager.update();
    EXPECT_EQ (processOne(), 6.0f);
    EXPECT_EQ (built, (std::vector<SpeakerLayoutID> { SpeakerLayoutID::stereo, SpeakerLayoutID::surround51 }));
}

TEST_F (MainChainManagerTest, AnAdoptedLayoutSoundsFromTheNextBlockWithoutAFade)
{
    ASSERT_EQ (processOne(), 1.0f);

    owner.setLayout (SpeakerLayoutID::surround51);
    manager.adoptSelectedLayout();
    EXPECT_EQ (processOne(), 6.0f);

    // Twice before the audio thread comes round: the later one sounds.
    owner.setLayout (SpeakerLayoutID::lcr);
    manager.adoptSelectedLayout();
    owner.setLayout (SpeakerLayoutID::surround714Tp45);
    manager.adoptSelectedLayout();
    EXPECT_EQ (processOne(), 30.0f);

    // The poll has nothing left to do, and the replaced chains are freed.
    test::runMessageLoop (250);
    EXPECT_EQ (processOne(), 30.0f);
    EXPECT_EQ (built.back(), SpeakerLayoutID::surround714Tp45);
    EXPECT_EQ (built.size(), 4u);
}

TEST_F (MainChainManagerTest, AChainThatCannotBeBuiltLeavesThePreviousOnePlayingAndSaysWhy)
{
    unbuildable = SpeakerLayoutID::surround51;
    owner.setLayout (SpeakerLayoutID::surround51);

    // Behind a fade: the old chain fades back in, and no build is tried again.
    ASSERT_FALSE (stepUntilTheSelectionPlays());
    EXPECT_EQ (processOne(), 1.0f);
    EXPECT_TRUE (manager.isSettled());
    EXPECT_EQ (manager.getBuildError(), "The renderer for \"5.1ch\" at 48000 Hz could not be built: the test says so.");
    const auto attempts = buildsStarted.load();
    manager.update();
    EXPECT_EQ (buildsStarted.load(), attempts);

    // At once, and in a prepare: the same.
    manager.adoptSelectedLayout();
    EXPECT_EQ (processOne(), 1.0f);
    manager.prepare (setup);
    EXPECT_EQ (processOne(), 1.0f);

    // Another layout builds again, and the message goes.
    owner.setLayout (SpeakerLayoutID::lcr);
    ASSERT_TRUE (stepUntilTheSelectionPlays());
    EXPECT_EQ (manager.getBuildError(), "");
}

//==============================================================================
// The message thread's steps, the audio thread's blocks and a host's prepare in every order
// that matters, played deterministically on this thread. Each ends with the selected layout
// audible: at full level from the very next block where the last step was a restore or a
// prepare, and after the fades otherwise.
TEST_F (MainChainManagerTest, EveryInterleavingEndsWithTheSelectedLayoutAudible)
{
    using Step = std::function<void()>;

    const auto select = [this] (SpeakerLayoutID layout) { return Step ([this, layout] { owner.setLayout (layout); }); };
    const auto restore = [this] (SpeakerLayoutID layout)
    {
        return Step ([this, layout] { owner.setLayout (layout); manager.adoptSelectedLayout(); });
    };
    const Step poll = [this] { manager.update(); };
    const Step block = [this] { processOne(); };
    const Step fadeToSilence = [this] { playFadeOut(); };
    const Step almostSilent = [this]
    {
        // Every block of the fade-out but its last.
        for (int i = 0; i < 4; ++i)
            processOne();
    };
    const Step prepare = [this] { manager.prepare (setup); };

    using L = SpeakerLayoutID;

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool soundsAtOnce;
    };

    const Case cases[] = {
        { "the fade-out ends while a restore arrives",
          { select (L::surround51), poll, almostSilent, restore (L::lcr), block }, true },
        { "a restore arrives after the fade-out ended, before the build",
          { select (L::surround51), poll, fadeToSilence, restore (L::lcr) }, true },
        { "a restore arrives while the new chain waits to fade in",
          { select (L::surround51), poll, fadeToSilence, poll, restore (L::lcr) }, true },
        { "a restore back to the layout playing, during a fade-out",
          { select (L::surround51), poll, block, restore (L::stereo) }, true },
        { "a restore back to the layout playing, in the silence",
          { select (L::surround51), poll, fadeToSilence, restore (L::stereo) }, true },
        { "a restore back to the previous layout during a hand-over",
          { restore (L::surround51), restore (L::stereo) }, true },
        { "a restore back to the previous layout just after a hand-over",
          { restore (L::surround51), block, restore (L::stereo) }, true },
        { "a restore during a fade-in",
          { select (L::surround51), poll, fadeToSilence, poll, block, restore (L::lcr) }, true },
        { "a prepare while running", { select (L::lcr), prepare }, true },
        { "a prepare during a fade-out", { select (L::surround51), poll, block, prepare }, true },
        { "a prepare in the silence", { select (L::surround51), poll, fadeToSilence, prepare }, true },
        { "a prepare while a chain waits to fade in", { select (L::surround51), poll, fadeToSilence, poll, prepare }, true },
        { "a prepare while a restored chain waits", { restore (L::surround51), prepare }, true },
        { "a prepare during a fade-in", { select (L::surround51), poll, fadeToSilence, poll, block, prepare }, true },
        { "a selection back to the layout playing during its fade-out",
          { select (L::surround51), poll, block, select (L::stereo) }, false },
        { "a selection back in the silence", { select (L::surround51), poll, fadeToSilence, select (L::stereo) }, false },
        { "another selection while a chain waits to fade in",
          { select (L::surround51), poll, fadeToSilence, poll, select (L::lcr) }, false },
        { "a selection during a fade-in", { select (L::surround51), poll, fadeToSilence, poll, block, select (L::lcr) }, false },
    };

    for (const auto& c : cases)
    {
        owner.setLayout (L::stereo);
        manager.prepare (setup);
        ASSERT_EQ (processOne(), 1.0f) << c.name;

        for (const auto& step : c.steps)
            step();

        const auto wanted = valueOf (owner.selectedLayout());

        if (c.soundsAtOnce)
        {
            EXPECT_EQ (processOne(), wanted) << c.name;
            EXPECT_TRUE (manager.isSettled()) << c.name;
        }

        EXPECT_TRUE (stepUntilTheSelectionPlays()) << c.name;
        EXPECT_EQ (manager.getChainLayout(), owner.selectedLayout()) << c.name;

        // And it stays.
        for (int round = 0; round < 5; ++round)
        {
            manager.update();
            EXPECT_EQ (processOne(), wanted) << c.name;
        }
    }
}

} // namespace velnor
