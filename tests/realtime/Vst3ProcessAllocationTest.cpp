// The whole VST 3 process call of the built module, the framework's client included, watched
// for heap allocations and for waits on other threads: every layout, calls of ragged lengths and
// calls longer than declared, with every parameter, the layout among them, changed inside the
// call as hosts send automation; and a host that stops processing from its audio thread while
// the message thread builds a chain.

#include "AllocationGuard.h"
#include "host/Vst3TestHost.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "support/TestUtilities.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velnor::vst3test
{

using test::AllocationGuard;

namespace
{
    /** Every parameter's id as the controller lists them. */
    /** The plug-in's own parameters, and of the parameters standing for MIDI controllers those
        a head tracker sends on channel 1 (a host sends a controller's parameter only when that
        controller moves). */
    std::vector<ParamID> parameterIds (Instance& instance)
    {
        std::vector<ParamID> ids;
        juce::StringArray trackerControllers;

        for (int controller = 0; controller < 4; ++controller)
            trackerControllers.addArray ({ "MIDI CC 0|" + juce::String (16 + controller), "MIDI CC 0|" + juce::String (48 + controller) });

        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
        {
            ParameterInfo info;
            instance.controller->getParameterInfo (i, info);
            const auto title = toString (info.title);

            if (! title.startsWith ("MIDI CC ") || trackerControllers.contains (title))
                ids.push_back (info.id);
        }

        return ids;
    }

    double normalisedLayout (SpeakerLayoutID layout)
    {
        return (double) toIndex (layout) / (double) (numSelectableLayouts - 1);
    }
} // namespace

TEST_F (RawVst3HostTest, NothingInTheWholeProcessCallAllocates)
{
    constexpr int declaredMaximum = 512;
    const auto ids = parameterIds (*plugin);
    const auto channelConfig = plugin->parameterId ("Channel Config");

    // Head tracking stays off: a tracker's controllers would turn the head, and the automation
    // the plug-in then writes on the message thread meets the host's on the framework's
    // parameter listener lock (the processor's own test covers a tracker's MIDI).
    const auto headTracking = plugin->parameterId ("Head Tracking");

    // One audio thread for the whole run, as a host has; the message thread sets each layout
    // up, then follows the layout changes while the audio thread plays.
    std::atomic<int> layoutToPlay { -1 }, layoutPlayed { -1 };
    std::unique_ptr<AudioBuffers> buffers;
    ParameterChanges changes;
    changes.queues.resize (ids.size());

    for (auto& queue : changes.queues)
        queue.points.reserve (1);

    std::thread audio ([&]
    {
        for (int layoutIndex = 0; layoutIndex < numSelectableLayouts; ++layoutIndex)
        {
            while (layoutToPlay.load() != layoutIndex)
                std::this_thread::yield();

            const auto& layout = findLayout (toLayoutId (layoutIndex));
            const auto numIns = buffers->input.getNumChannels();
            const auto widest = layoutsFittingChannels (numIns).back().id;
            juce::Random random (layoutIndex);

            for (int call = 0; call < 120; ++call)
            {
                const auto length = call % 10 == 9 ? 2 * declaredMaximum - random.nextInt (100)
                                                   : random.nextInt ({ 1, declaredMaximum + 1 });

                for (size_t q = 0; q < ids.size(); ++q)
                {
                    // The layout moves now and then, between this one and the widest that fits.
                    const auto value = ids[q] == channelConfig ? normalisedLayout (call % 40 < 20 ? layout.id : widest)
                                       : ids[q] == headTracking ? 0.0
                                                                : (double) random.nextFloat();
                    auto& queue = changes.queues[q];
                    queue.id = ids[q];
                    queue.points.clear(); // keeps its capacity: the host allocates nothing either
                    queue.points.emplace_back (random.nextInt (length), value);
                }

                for (int channel = 0; channel < numIns; ++channel)
                    for (int i = 0; i < length; ++i)
                        buffers->input.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

                size_t allocations = 0, waits = 0;
                tresult result = kResultFalse;

                {
                    AllocationGuard guard;
                    result = plugin->process (*buffers, length, &changes);
                    allocations = guard.count();
                    waits = guard.waits();
                }

                EXPECT_EQ (result, kResultOk);
                EXPECT_EQ (allocations, 0u) << layout.name << ", call " << call << " of " << length << " samples";
                EXPECT_EQ (waits, 0u) << layout.name << ", call " << call << " of " << length << " samples";
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            layoutPlayed = layoutIndex;
        }
    });

    for (int layoutIndex = 0; layoutIndex < numSelectableLayouts; ++layoutIndex)
    {
        const auto& layout = findLayout (toLayoutId (layoutIndex));
        const auto numIns = juce::jmax (1, (int) layout.speakers.size());
        auto in = juce::getVst3SpeakerArrangement (host::namedChannelSet (numIns));
        auto out = SpeakerArr::kStereo;
        EXPECT_EQ (plugin->processor->setBusArrangements (&in, 1, &out, 1), kResultTrue) << layout.name;
        EXPECT_EQ (plugin->start (48000.0, declaredMaximum), kResultOk) << layout.name;
        buffers = std::make_unique<AudioBuffers> (numIns, 2, 2 * declaredMaximum);

        layoutToPlay = layoutIndex;
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return layoutPlayed.load() == layoutIndex; }, 60000)) << layout.name;

        plugin->processor->setProcessing (false);
        plugin->component->setActive (false);
    }

    audio.join();
}

TEST (RealtimeGuard, SeesWaitsForOtherThreads)
{
    std::mutex lock;
    std::condition_variable condition;

    {
        AllocationGuard guard;
        { const std::lock_guard<std::mutex> free (lock); }
        EXPECT_EQ (guard.waits(), 0u) << "a lock nobody holds is not a wait";
    }

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&]
    {
        const std::lock_guard<std::mutex> holding (lock);
        held = true;

        while (! release.load())
            std::this_thread::yield();
    });

    while (! held.load())
        std::this_thread::yield();

    size_t waits = 0;
    std::thread releaser ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        release = true;
    });

    {
        AllocationGuard guard;
        std::unique_lock<std::mutex> waited (lock);
        condition.wait_for (waited, std::chrono::milliseconds (1));
        waits = guard.waits();
    }

    holder.join();
    releaser.join();
    EXPECT_EQ (waits, 2u) << "the held mutex, then the condition";
}

TEST_F (RawVst3HostTest, StoppingOnTheAudioThreadNeverWaitsForAChainBeingBuilt)
{
    // Hosts call setProcessing (false) when the transport stops, some on their processing
    // thread; meanwhile the message thread may be building the chain of a restored layout.
    constexpr int blockSize = 256;
    const auto widest = SpeakerLayoutID::surround222, narrower = SpeakerLayoutID::surround714Tp45;
    ASSERT_EQ (plugin->start (48000.0, blockSize), kResultOk);
    AudioBuffers buffers (24, 2, blockSize);

    std::atomic<bool> done { false };
    std::atomic<size_t> waits { 0 }, allocations { 0 }, calls { 0 };

    std::thread audio ([&]
    {
        while (! done.load())
        {
            AllocationGuard guard;
            plugin->processor->setProcessing (false);
            plugin->processor->setProcessing (true);
            plugin->process (buffers, blockSize);
            waits += guard.waits();
            allocations += guard.count();
            ++calls;
        }
    });

    // Each restore has the module's message thread build the chain of a wide layout, holding
    // the builder's lock for tens of milliseconds, while the audio thread goes on.
    for (int restore = 0; restore < 6; ++restore)
    {
        EXPECT_EQ (plugin->setState (makeState (toIndex (restore % 2 == 0 ? widest : narrower), 0.0)), kResultOk);
        test::runMessageLoopUntil ([] { return false; }, 200);
    }

    done = true;
    audio.join();

    EXPECT_GT (calls.load(), 6u);
    EXPECT_EQ (waits.load(), 0u);
    EXPECT_EQ (allocations.load(), 0u);
}

} // namespace velnor::vst3test
