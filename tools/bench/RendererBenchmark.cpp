// Prints what the renderer costs, in CPU time per second of audio at 48 kHz: per layout and
// call pattern (fixed blocks, ragged calls, short calls under a large declared maximum), the
// worst call against the mean, the time to prepare a layout and the memory an instance holds;
// and, when ffmpeg is installed, its "headphone" filter on the same 20 s of 24-channel audio
// with the same responses, in the same run. Head tracking is measured against the same renderer
// without it: the head held still, and turning 180 degrees a second while nodding and tilting.
// Headphone corrections (parametric, GraphicEQ, FIR files of 0.1 and 1 s) are measured on the
// ears of a 22.2 render, as a share of that render. A third-order scene's renderer is measured
// alone like a layout's (its prepare includes designing the decoder and folding it into the
// scene's responses), and Ambisonic scenes (first and third order,
// the head still and turning) are measured through the processing chain against a 22.2 render
// through the same chain: the scene's rotation and decoding are a matrix in front of the same
// engine, and cost a few per cent of it.
//
//     tarnwell-renderer-benchmark [--quick | --head-tracking | --headphones | --room | --own-room | --ambisonics]
//         --quick: without the comparison with ffmpeg; --head-tracking: head tracking alone;
//         --headphones: the headphone corrections' figures alone; --room: "Room" alone;
//         --own-room: a listener's own rooms (0.34 s and 1 s) against the library alone;
//         --ambisonics: the scenes' alone

#include "dsp/BinauralRenderer.h"
#include "dsp/MainChain.h"
#include "parameters/SpeakerActivityManager.h"
#include "headphones/HeadphoneCorrection.h"
#include "session/HeadTrackingControls.h"
#include "sets/OwnRoomLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/resource.h>
 #include <time.h>
#endif

namespace velnor::bench
{

namespace
{
    constexpr double sampleRate = 48000.0;

    //==============================================================================
    /** CPU time of the calling thread: preemption by other programs does not count. */
    double threadCpuSeconds()
    {
       #if JUCE_WINDOWS
        FILETIME creation, exit, kernel, user;
        GetThreadTimes (GetCurrentThread(), &creation, &exit, &kernel, &user);
        const auto ticks = ((ULONGLONG) user.dwHighDateTime << 32 | user.dwLowDateTime)
                           + ((ULONGLONG) kernel.dwHighDateTime << 32 | kernel.dwLowDateTime);
        return (double) ticks * 1.0e-7;
       #else
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
       #endif
    }

    /** A cheap clock for single calls; what preemption adds to one is filtered out below. */
    double wallSeconds()
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    //==============================================================================
    struct CallPattern
    {
        juce::String name;
        int declaredMaximum;
        std::function<int (juce::Random&)> nextLength;
        bool isRagged = false;
    };

    std::vector<CallPattern> callPatterns()
    {
        std::vector<CallPattern> patterns;

        for (const auto size : { 32, 64, 128, 256, 512, 1024 })
            patterns.push_back ({ "blocks of " + juce::String (size), size, [size] (juce::Random&) { return size; } });

        patterns.push_back ({ "ragged 1-512", 512, [] (juce::Random& random) { return random.nextInt ({ 1, 513 }); }, true });
        patterns.push_back ({ "64 of max 8192", 8192, [] (juce::Random&) { return 64; } });
        return patterns;
    }

    /** A listener's head for the benchmark: none, held still, or moving with the audio's time. */
    class BenchmarkHead final : public HeadTrackingInput
    {
    public:
        enum class Motion
        {
            still,
            moving
        };

        explicit BenchmarkHead (Motion headMotion) : motion (headMotion) { advance (0); }

        bool isEnabled() const noexcept override { return true; }
        Rotation getOrientation() const noexcept override { return orientation; }

        /** Moves the head on by this many samples of audio. */
        void advance (int numSamples)
        {
            seconds += numSamples / sampleRate;

            if (motion == Motion::still)
            {
                orientation = Rotation::fromYawPitchRoll (30.0, 0.0, 0.0);
                return;
            }

            // A quick look round: a full turn every two seconds, nodding and tilting as it goes.
            const auto yaw = std::fmod (180.0 * seconds, 360.0) - 180.0;
            const auto pitch = 15.0 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * seconds);
            const auto roll = 10.0 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * seconds);
            orientation = Rotation::fromYawPitchRoll (yaw, pitch, roll);
        }

    private:
        const Motion motion;
        double seconds = 0.0;
        Rotation orientation;
    };

    /** The plug-in's renderer, as a chain runs it: every call in place, at most the declared
        maximum long; with a head to follow, the head moves on before each call as a tracker
        moves it between the audio thread's calls. */
    class Renderer
    {
    public:
        Renderer (SpeakerLayoutID layout, int declaredMaximum, BenchmarkHead* headToFollow = nullptr,
                  HeadphoneFilter* headphones = nullptr, std::shared_ptr<const MeasuredRoom> ownRoom = nullptr)
            : head (headToFollow), equaliser (headphones),
              renderer (std::make_unique<BinauralRenderer> (layout, sampleRate, declaredMaximum, headToFollow, nullptr, std::move (ownRoom)))
        {
        }

        /** The whole processing chain of a layout, as the plug-in runs it on 24 channels. */
        struct WholeChain {};

        Renderer (WholeChain, SpeakerLayoutID layout, int declaredMaximum, BenchmarkHead* headToFollow = nullptr)
            : head (headToFollow), equaliser (nullptr), activity (std::make_unique<SpeakerActivityManager>()),
              chain (std::make_unique<MainChain> (layout, ChainControls { nullptr, nullptr, activity.get(), headToFollow },
                                                  sampleRate, declaredMaximum, 24))
        {
        }

        /** "Room", 0 to 1, from the next call on, without a glide; the renderer alone. */
        void setRoom (float proportion)
        {
            renderer->setRoomProportion (proportion);
            renderer->settle();
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            if (head != nullptr)
                head->advance (buffer.getNumSamples());

            if (chain != nullptr)
                chain->process (buffer);
            else
                renderer->process (buffer, buffer.getNumSamples());

            if (equaliser != nullptr)
                equaliser->process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
        }

    private:
        BenchmarkHead* head;
        HeadphoneFilter* equaliser;
        std::unique_ptr<BinauralRenderer> renderer;
        std::unique_ptr<SpeakerActivityManager> activity;
        std::unique_ptr<MainChain> chain;
    };

    //==============================================================================
    struct Figures
    {
        double cpuPerSecond = 0.0;
        double worstOverMean = 0.0;
    };

    /** Noise to feed in, made once so that making it costs nothing while timing. */
    juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> noise (numChannels, numSamples);
        juce::Random random (1);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (channel, i, 0.2f * (random.nextFloat() - 0.5f));

        return noise;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The renderer's work repeats with the period of its largest partitions (1024 samples at
        48 kHz); within that period, a call of a fixed length always meets the same share. Each
        position in the period is therefore taken as the median over the periods measured, so
        that another program's interruptions do not count as ours; the costliest position is
        set against the mean of all of them. */
    constexpr int workPeriod = 16384;

    /** Plays the pattern through the renderer (or, with no renderer, only prepares the input
        the same way, so that its cost can be taken out). */
    Figures play (Renderer* renderer, const juce::AudioBuffer<float>& noise, const CallPattern& pattern, double audioSeconds)
    {
        juce::AudioBuffer<float> buffer (noise.getNumChannels(), pattern.declaredMaximum);
        juce::Random random (2);
        const auto warmUp = (int) (0.25 * sampleRate);
        const auto total = warmUp + (int) (audioSeconds * sampleRate);
        std::vector<std::pair<int, double>> calls; // position in the period, time spent
        double cpuStart = 0.0;
        int position = 0;

        for (int done = 0; done < total;)
        {
            if (done >= warmUp && calls.empty())
                cpuStart = threadCpuSeconds();

            const auto length = std::min (pattern.nextLength (random), pattern.declaredMaximum);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);

            if (position + length > noise.getNumSamples())
                position = 0;

            for (int channel = 0; channel < noise.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, noise, channel, position, length);

            const auto start = wallSeconds();
            if (renderer != nullptr)
                renderer->process (block);
            const auto spent = wallSeconds() - start;

            if (done >= warmUp)
                calls.emplace_back ((done - warmUp) % workPeriod, spent);

            done += length;
            position += length;
        }

        const auto cpu = threadCpuSeconds() - cpuStart;

        std::map<int, std::vector<double>> byPosition;
        for (const auto& call : calls)
            byPosition[call.first].push_back (call.second);

        // Both the costliest and the typical call from the positions' medians: a call that
        // another program's thread interrupted counts in neither.
        double worst = 0.0, sum = 0.0;

        for (auto& entry : byPosition)
        {
            const auto typical = median (entry.second);
            worst = std::max (worst, typical);
            sum += typical;
        }

        const auto mean = sum / (double) std::max<size_t> (1, byPosition.size());
        return { cpu / audioSeconds, mean > 0.0 ? worst / mean : 0.0 };
    }

    /** CPU time per second of audio of the renderer alone, and its costliest call: the median
        of `repeats` runs, since other programs on a shared machine slow some runs down. */
    Figures measure (Renderer& renderer, const juce::AudioBuffer<float>& noise, const CallPattern& pattern,
                     double audioSeconds, int repeats = 1)
    {
        std::vector<Figures> runs;

        for (int run = 0; run < repeats; ++run)
        {
            auto figures = play (&renderer, noise, pattern, audioSeconds);
            figures.cpuPerSecond -= play (nullptr, noise, pattern, audioSeconds).cpuPerSecond;
            runs.push_back (figures);
        }

        std::sort (runs.begin(), runs.end(), [] (const auto& a, const auto& b) { return a.cpuPerSecond < b.cpuPerSecond; });
        return runs[runs.size() / 2];
    }

    template <typename Function>
    double millisecondsToRun (Function&& function)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        function();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    /** Calls of random lengths cost what their lengths cost: no costliest call to compare. */
    juce::String ratioText (const Figures& figures, const CallPattern& pattern)
    {
        return pattern.isRagged ? juce::String ("-") : juce::String (figures.worstOverMean, 2);
    }

    //==============================================================================
    void benchmarkLayout (SpeakerLayoutID layoutId)
    {
        const auto& layout = findLayout (layoutId);
        const auto numSpeakers = (int) layout.speakers.size();
        const auto numChannels = std::max (2, numSpeakers);
        const auto noise = makeNoise (numChannels, (int) sampleRate);

        std::printf ("\n%s (%d %s)\n", layout.name.toRawUTF8(), numSpeakers, layout.isAmbisonic() ? "channels, the renderer alone" : "speakers");
        std::printf ("  %-16s  %10s %10s\n", "calls", "CPU-s/s", "worst/mean");

        for (const auto& pattern : callPatterns())
        {
            Renderer renderer (layoutId, pattern.declaredMaximum);
            const auto now = measure (renderer, noise, pattern, 5.0, 3);
            std::printf ("  %-16s  %10.4f %10s\n", pattern.name.toRawUTF8(), now.cpuPerSecond, ratioText (now, pattern).toRawUTF8());
        }

        std::vector<double> prepares, loads, builds;
        size_t engineBytes = 0;

        for (int run = 0; run < 5; ++run)
        {
            prepares.push_back (millisecondsToRun ([&] { BinauralRenderer renderer (layoutId, sampleRate, 512); }));

            LayoutResponses responses;
            loads.push_back (millisecondsToRun ([&] { responses = loadResponsesForLayout (layoutId, sampleRate); }));
            builds.push_back (millisecondsToRun ([&] { engineBytes = BinauralConvolutionEngine (responses.pairs, headSizeForBlocksOf (512)).getMemoryFootprint(); }));
        }

        std::printf ("  prepare %.1f ms (median of 5, wall clock: decoding and resampling %.1f, partitioning %.1f)\n",
                     median (prepares), median (loads), median (builds));
        std::printf ("  memory per instance: %.2f MB of engine state and responses\n", (double) engineBytes / 1.0e6);
    }

    /** What following the head costs, against the same renderer without it. */
    void benchmarkHeadTracking (SpeakerLayoutID layoutId)
    {
        const auto& layout = findLayout (layoutId);
        const auto noise = makeNoise (std::max (2, (int) layout.speakers.size()), (int) sampleRate);

        std::printf ("\nHead tracking, %s: CPU-s/s, and against the same renderer without it (medians of five turns;\n"
                     "the ratios are taken within each turn)\n", layout.name.toRawUTF8());
        std::printf ("  %-16s  %10s  %18s  %18s  %18s\n", "calls", "off", "still", "moving", "moving worst/mean");

        for (const auto& pattern : callPatterns())
        {
            if (pattern.name != "blocks of 64" && pattern.name != "blocks of 512")
                continue;

            Renderer off (layoutId, pattern.declaredMaximum);
            BenchmarkHead stillHead (BenchmarkHead::Motion::still), movingHead (BenchmarkHead::Motion::moving);
            Renderer still (layoutId, pattern.declaredMaximum, &stillHead);
            Renderer moving (layoutId, pattern.declaredMaximum, &movingHead);

            // The three in turn, five times over, and the ratios taken within each turn: a
            // shared machine's slow spells then weigh on all three alike.
            std::vector<double> bases, helds, turnings, heldRatios, turningRatios, turningWorst;

            for (int turn = 0; turn < 5; ++turn)
            {
                const auto base = measure (off, noise, pattern, 3.0).cpuPerSecond;
                const auto held = measure (still, noise, pattern, 3.0).cpuPerSecond;
                const auto turning = measure (moving, noise, pattern, 3.0);
                bases.push_back (base);
                helds.push_back (held);
                turnings.push_back (turning.cpuPerSecond);
                heldRatios.push_back (held / base);
                turningRatios.push_back (turning.cpuPerSecond / base);
                turningWorst.push_back (turning.worstOverMean);
            }

            // The costliest call of a turning head against its own mean: how evenly the work of
            // following the head is spread over the blocks.
            std::printf ("  %-16s  %10.4f  %10.4f (%.2fx)  %10.4f (%.2fx)  %18.2f\n", pattern.name.toRawUTF8(), median (bases),
                         median (helds), median (heldRatios), median (turnings), median (turningRatios), median (turningWorst));
        }

        std::vector<double> without, with;
        BenchmarkHead head (BenchmarkHead::Motion::still);

        for (int run = 0; run < 5; ++run)
        {
            without.push_back (millisecondsToRun ([&] { BinauralRenderer renderer (layoutId, sampleRate, 512); }));
            with.push_back (millisecondsToRun ([&] { BinauralRenderer renderer (layoutId, sampleRate, 512, &head); }));
        }

        std::printf ("  prepare %.1f ms with head tracking, %.1f ms without (median of 5, wall clock)\n", median (with),
                     median (without));
    }

    /** What less than the whole room costs (the direct sounds rendered apart as well), against
        the whole room, and a sweep of "Room" as automation gives it. */
    void benchmarkRoom (SpeakerLayoutID layoutId)
    {
        const auto& layout = findLayout (layoutId);
        const auto noise = makeNoise (std::max (2, (int) layout.speakers.size()), (int) sampleRate);

        std::printf ("\n\"Room\", %s: CPU-s/s, and against the whole room (medians of five turns; the ratios are taken\n"
                     "within each turn)\n", layout.name.toRawUTF8());
        std::printf ("  %-16s  %10s  %18s  %18s  %18s\n", "calls", "100 %", "50 %", "0 %", "50 % worst/mean");

        for (const auto& pattern : callPatterns())
        {
            if (pattern.name != "blocks of 64" && pattern.name != "blocks of 512")
                continue;

            Renderer whole (layoutId, pattern.declaredMaximum), half (layoutId, pattern.declaredMaximum),
                none (layoutId, pattern.declaredMaximum);
            half.setRoom (0.5f);
            none.setRoom (0.0f);
            std::vector<double> wholes, halves, nones, halfRatios, noneRatios, halfWorst;

            // Ten seconds of audio each: a 22.2 render takes little more than a tenth of that
            // in CPU time, and a shorter run is all noise on a shared machine.
            for (int turn = 0; turn < 5; ++turn)
            {
                const auto base = measure (whole, noise, pattern, 10.0).cpuPerSecond;
                const auto some = measure (half, noise, pattern, 10.0);
                const auto nothing = measure (none, noise, pattern, 10.0).cpuPerSecond;
                wholes.push_back (base);
                halves.push_back (some.cpuPerSecond);
                nones.push_back (nothing);
                halfRatios.push_back (some.cpuPerSecond / base);
                noneRatios.push_back (nothing / base);
                halfWorst.push_back (some.worstOverMean);
            }

            std::printf ("  %-16s  %10.4f  %10.4f (%.2fx)  %10.4f (%.2fx)  %18.2f\n", pattern.name.toRawUTF8(), median (wholes),
                         median (halves), median (halfRatios), median (nones), median (noneRatios), median (halfWorst));
        }
    }

    /** What an Ambisonic scene costs against a 22.2 render, both through the processing chain on
        24 channels of noise: the scene's own rotation and decoding, on the scene's channels. */
    void benchmarkAmbisonics()
    {
        const auto noise = makeNoise (24, (int) sampleRate);

        std::printf ("\nAmbisonic scenes through the processing chain: CPU-s/s, and against 22.2 through the same chain\n"
                     "(medians of five turns; the ratios are taken within each turn)\n");
        std::printf ("  %-16s  %10s  %18s  %18s  %18s\n", "calls", "22.2", "3rd order still", "3rd order turning",
                     "1st order turning");

        for (const auto& pattern : callPatterns())
        {
            if (pattern.name != "blocks of 64" && pattern.name != "blocks of 512" && pattern.name != "ragged 1-512")
                continue;

            BenchmarkHead stillHead (BenchmarkHead::Motion::still), movingHead (BenchmarkHead::Motion::moving),
                firstOrderHead (BenchmarkHead::Motion::moving);
            Renderer reference (Renderer::WholeChain {}, SpeakerLayoutID::surround222, pattern.declaredMaximum);
            Renderer still (Renderer::WholeChain {}, SpeakerLayoutID::ambisonic3, pattern.declaredMaximum, &stillHead);
            Renderer turning (Renderer::WholeChain {}, SpeakerLayoutID::ambisonic3, pattern.declaredMaximum, &movingHead);
            Renderer firstOrder (Renderer::WholeChain {}, SpeakerLayoutID::ambisonic1, pattern.declaredMaximum, &firstOrderHead);

            std::vector<double> bases, stills, turnings, firsts, stillRatios, turningRatios, firstRatios;

            for (int turn = 0; turn < 5; ++turn)
            {
                const auto base = measure (reference, noise, pattern, 3.0).cpuPerSecond;
                const auto held = measure (still, noise, pattern, 3.0).cpuPerSecond;
                const auto turned = measure (turning, noise, pattern, 3.0).cpuPerSecond;
                const auto first = measure (firstOrder, noise, pattern, 3.0).cpuPerSecond;
                bases.push_back (base);
                stills.push_back (held);
                turnings.push_back (turned);
                firsts.push_back (first);
                stillRatios.push_back (held / base);
                turningRatios.push_back (turned / base);
                firstRatios.push_back (first / base);
            }

            std::printf ("  %-16s  %10.4f  %10.4f (%.3fx)  %10.4f (%.3fx)  %10.4f (%.3fx)\n", pattern.name.toRawUTF8(), median (bases),
                         median (stills), median (stillRatios), median (turnings), median (turningRatios), median (firsts),
                         median (firstRatios));
        }
    }

    /** A listener's own room of responses this long, prepared as a user's folder of WAV files is:
        the stereo pair, the centre and four surrounds measured (decaying noise after an
        impulse), every other speaker completed from them. */
    std::shared_ptr<const OwnRoom> makeOwnRoom (double seconds, const juce::File& scratch)
    {
        const auto folder = scratch.getChildFile ("room " + juce::String (seconds, 2) + " s");
        folder.createDirectory();
        juce::Random random (7);

        for (const auto* name : { "L30.wav", "R30.wav", "C.wav", "Ls110.wav", "Rs110.wav", "az+045_el+40.wav", "az-045_el+40.wav" })
        {
            juce::AudioBuffer<float> taps (2, (int) (seconds * sampleRate));

            for (int ear = 0; ear < 2; ++ear)
                for (int n = 0; n < taps.getNumSamples(); ++n)
                    taps.setSample (ear, n, n < 300 ? 0.0f : n == 300 + ear * 10 ? 0.5f
                                              : 0.05f * (random.nextFloat() - 0.5f) * (float) std::exp (-6.9 * (n - 300) / (0.4 * sampleRate)));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (folder.getChildFile (name).createOutputStream().release(),
                                                                                  sampleRate, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
        }

        return OwnRoomLibrary (scratch.getChildFile ("data")).choose (folder);
    }

    /** What a listener's own room costs against the library's responses (0.17 s): the engine's
        work grows with the longest response. */
    void benchmarkOwnRoom (SpeakerLayoutID layoutId)
    {
        const auto& layout = findLayout (layoutId);
        const auto noise = makeNoise (std::max (2, (int) layout.speakers.size()), (int) sampleRate);
        const auto scratch = juce::File::createTempFile ("tarnwell-benchmark-rooms");
        scratch.createDirectory();
        const auto shortRoom = makeOwnRoom (0.34, scratch), longRoom = makeOwnRoom (1.0, scratch);

        std::printf ("\nOwn room, %s: CPU-s/s against the library's responses (medians of five turns)\n", layout.name.toRawUTF8());
        std::printf ("  %-16s  %10s  %20s  %20s\n", "calls", "library", "own room, 0.34 s", "own room, 1 s");

        for (const auto& pattern : callPatterns())
        {
            if (pattern.name != "blocks of 64" && pattern.name != "blocks of 512")
                continue;

            Renderer library (layoutId, pattern.declaredMaximum), own (layoutId, pattern.declaredMaximum, nullptr, nullptr, shortRoom),
                ownLong (layoutId, pattern.declaredMaximum, nullptr, nullptr, longRoom);
            std::vector<double> base, shortOnes, longOnes, shortRatios, longRatios;

            for (int turn = 0; turn < 5; ++turn)
            {
                const auto b = measure (library, noise, pattern, 5.0).cpuPerSecond;
                const auto s = measure (own, noise, pattern, 5.0).cpuPerSecond;
                const auto l = measure (ownLong, noise, pattern, 5.0).cpuPerSecond;
                base.push_back (b);
                shortOnes.push_back (s);
                longOnes.push_back (l);
                shortRatios.push_back (s / b);
                longRatios.push_back (l / b);
            }

            std::printf ("  %-16s  %10.4f  %10.4f (%.2fx)  %10.4f (%.2fx)\n", pattern.name.toRawUTF8(), median (base), median (shortOnes),
                         median (shortRatios), median (longOnes), median (longRatios));
        }

        std::vector<double> builds;
        for (int turn = 0; turn < 5; ++turn)
            builds.push_back (millisecondsToRun ([&] { BinauralRenderer renderer (layoutId, 44100.0, 512, nullptr, nullptr, longRoom); }));

        std::printf ("  a chain with the 1 s room at 44.1 kHz (resampled from 48 kHz) builds in %.0f ms (median of 5, wall clock)\n",
                     median (builds));
        scratch.deleteRecursively();
    }

    /** From a tracker's message to the first sample that renders it: two renderers over the same
        noise follow a head turning at 90 degrees a second through the head-tracking controls,
        one message a block; then one of them is told the head is 5 degrees further on, at a
        different point of the correction period in each trial. The lag is counted in samples of
        audio from the start of the block the message arrived before. */
    void benchmarkTrackerLag (SpeakerLayoutID layoutId)
    {
        const auto& layout = findLayout (layoutId);
        const auto numChannels = std::max (2, (int) layout.speakers.size());
        std::printf ("\nTracker lag, %s: from a message's arrival to the first sample rendering it (16 trials)\n",
                     layout.name.toRawUTF8());
        std::printf ("  %-16s  %10s  %10s  %12s\n", "calls", "median ms", "worst ms", "bound ms");

        for (const int blockSize : { 64, 256, 1024 })
        {
            std::vector<double> lags;

            for (int trial = 0; trial < 16; ++trial)
            {
                std::atomic<float> enabled { 1.0f }, level { 0.0f };
                HeadTrackingControls told ({ &enabled, &level, &level, &level }), notTold ({ &enabled, &level, &level, &level });
                BinauralRenderer toldRenderer (layoutId, sampleRate, blockSize, &told), notToldRenderer (layoutId, sampleRate, blockSize, &notTold);
                juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
                juce::Random random (trial);
                int position = 0;

                // One block: the same noise and the same head to both, the told one `extra` further.
                const auto render = [&] (int numSamples, double extra)
                {
                    const auto yaw = 90.0 * position / sampleRate;
                    told.setTrackerOrientation (TrackerInput::osc, Rotation::fromYawPitchRoll (yaw + extra, 0.0, 0.0), juce::Time::getMillisecondCounter());
                    notTold.setTrackerOrientation (TrackerInput::osc, Rotation::fromYawPitchRoll (yaw, 0.0, 0.0), juce::Time::getMillisecondCounter());

                    for (int channel = 0; channel < numChannels; ++channel)
                        for (int i = 0; i < numSamples; ++i)
                            a.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);

                    b.makeCopyOf (a, true);
                    told.beginBlock (numSamples, sampleRate);
                    notTold.beginBlock (numSamples, sampleRate);
                    toldRenderer.process (a, numSamples);
                    notToldRenderer.process (b, numSamples);
                    position += numSamples;

                    for (int i = 0; i < numSamples; ++i)
                        if (std::abs (a.getSample (0, i) - b.getSample (0, i)) > 1.0e-5f || std::abs (a.getSample (1, i) - b.getSample (1, i)) > 1.0e-5f)
                            return i;

                    return -1;
                };

                // Turning for a while, with a short block first so that each trial meets the
                // correction period at another point.
                render (1 + trial * 61 % blockSize, 0.0);
                for (int block = 0; block < (int) (0.2 * sampleRate) / blockSize; ++block)
                    render (blockSize, 0.0);

                int rendered = 0, first = -1;
                for (int block = 0; block < 100 && first < 0; ++block)
                {
                    first = render (blockSize, 5.0);
                    rendered += first < 0 ? blockSize : first;
                }

                if (first >= 0)
                    lags.push_back (1000.0 * rendered / sampleRate);
            }

            const auto head = headSizeForBlocksOf (blockSize);
            const auto bound = 1000.0 * (blockSize + std::max (3, (int) std::ceil (0.010 * sampleRate / head)) * head) / sampleRate;
            std::printf ("  %-16s  %10.2f  %10.2f  %12.2f\n", ("blocks of " + juce::String (blockSize)).toRawUTF8(), median (lags),
                         lags.empty() ? 0.0 : *std::max_element (lags.begin(), lags.end()), bound);
        }
    }

    //==============================================================================
    /** A correction of each kind a user loads, as its file would give it. */
    std::vector<std::pair<juce::String, std::shared_ptr<const HeadphoneCorrection>>> headphoneCorrections()
    {
        const auto fromText = [] (const juce::String& text, const char* name)
        {
            return HeadphoneCorrection::fromContents (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), name, sampleRate);
        };

        const auto fromResponse = [] (double seconds, const char* name)
        {
            juce::MemoryBlock wav;
            {
                juce::WavAudioFormat format;
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    format.createWriterFor (new juce::MemoryOutputStream (wav, false), sampleRate, 2, 32, {}, 0));
                auto taps = makeNoise (2, (int) (seconds * sampleRate));
                writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
            }
            return HeadphoneCorrection::fromContents (wav, name, sampleRate);
        };

        juce::String parametric ("Preamp: -6.2 dB\n"), graphic ("GraphicEQ: ");

        for (int i = 0; i < 10; ++i)
            parametric << "Filter " << (i + 1) << ": ON " << (i == 0 ? "LSC" : i == 9 ? "HSC" : "PK") << " Fc "
                       << juce::roundToInt (30.0 * std::pow (2.0, i * 0.95)) << " Hz Gain " << (i % 2 == 0 ? -2.5 : 3.0) << " dB Q 1.2\n";

        for (int i = 0; i < 127; ++i)
            graphic << juce::String (20.0 * std::pow (1000.0, i / 126.0), 1) << " " << juce::String (4.0 * std::sin (i * 0.2), 1) << "; ";

        return { { "10 filters", fromText (parametric, "parametric.txt") },
                 { "GraphicEQ 127", fromText (graphic, "graphic.txt") },
                 { "FIR 0.1 s", fromResponse (0.1, "short.wav") },
                 { "FIR 1 s", fromResponse (1.0, "long.wav") } };
    }

    /** CPU time per second of audio of a correction alone on two ears, in calls of this size:
        the median of five runs of 5 s. */
    double correctionCpuPerSecond (const HeadphoneFilterDesign& design, int blockSize)
    {
        HeadphoneFilter filter (design, blockSize);
        const auto noise = makeNoise (2, (int) sampleRate);
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<double> runs;

        for (int run = 0; run < 5; ++run)
        {
            const auto numBlocks = (int) (5.0 * sampleRate) / blockSize;
            const auto start = threadCpuSeconds();

            for (int b = 0; b < numBlocks; ++b)
            {
                const auto position = (b * blockSize) % (noise.getNumSamples() - blockSize);
                block.copyFrom (0, 0, noise, 0, position, blockSize);
                block.copyFrom (1, 0, noise, 1, position, blockSize);
                filter.process (block.getWritePointer (0), block.getWritePointer (1), blockSize);
            }

            runs.push_back ((threadCpuSeconds() - start) / 5.0);
        }

        return median (runs);
    }

    /** What a headphone correction on the ears adds to a 22.2 render at blocks of 64: alone,
        against the render, and as the difference the render with it makes, in turns. */
    void benchmarkHeadphones()
    {
        const auto pattern = callPatterns()[1];
        const auto noise = makeNoise (24, (int) sampleRate);

        std::printf ("\nHeadphone correction on the ears of a 22.2ch render, %s: CPU-s/s of the render, with the\n"
                     "correction, and what it adds (medians of five turns; the ratios are taken within each turn); the\n"
                     "correction alone on two ears, and its share of the render (the steadier figure on a busy machine)\n",
                     pattern.name.toRawUTF8());
        std::printf ("  %-16s  %10s  %10s  %8s  %10s  %8s\n", "correction", "render", "with it", "added", "alone", "share");

        for (const auto& [name, correction] : headphoneCorrections())
        {
            HeadphoneFilter filter (correction->designAt (sampleRate), pattern.declaredMaximum);
            Renderer without (SpeakerLayoutID::surround222, pattern.declaredMaximum);
            Renderer with (SpeakerLayoutID::surround222, pattern.declaredMaximum, nullptr, &filter);
            std::vector<double> bases, totals, shares;

            for (int turn = 0; turn < 5; ++turn)
            {
                const auto base = measure (without, noise, pattern, 3.0).cpuPerSecond;
                const auto total = measure (with, noise, pattern, 3.0).cpuPerSecond;
                bases.push_back (base);
                totals.push_back (total);
                shares.push_back ((total - base) / base);
            }

            const auto alone = correctionCpuPerSecond (correction->designAt (sampleRate), pattern.declaredMaximum);
            std::printf ("  %-16s  %10.4f  %10.4f  %7.2f%%  %10.5f  %7.2f%%\n", name.toRawUTF8(), median (bases), median (totals),
                         100.0 * median (shares), alone, 100.0 * alone / median (bases));
        }
    }

    //==============================================================================
   #if ! JUCE_WINDOWS
    double childrenCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
               + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
    }

    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    /** ffmpeg's frequency-domain "headphone" filter against our renderer on the same 20 s of
        24-channel noise with the same 22.2 responses, at 512-sample blocks. */
    void compareWithFfmpeg()
    {
        if (std::system ("ffmpeg -version > /dev/null 2>&1") != 0)
        {
            std::printf ("\nffmpeg is not installed: no comparison with its headphone filter.\n");
            return;
        }

        constexpr int numSpeakers = 24;
        constexpr double seconds = 20.0;
        const auto folder = juce::File::createTempFile ("tarnwell-bench");
        folder.createDirectory();

        const auto input = makeNoise (numSpeakers, (int) (seconds * sampleRate));
        writeWav (folder.getChildFile ("input.wav"), input);

        juce::String inputs = "-i " + folder.getChildFile ("input.wav").getFullPathName().quoted();
        juce::String pads = "[0:a]";
        int index = 1;

        for (const auto& response : loadResponsesForLayout (SpeakerLayoutID::surround222, sampleRate).pairs)
        {
            juce::AudioBuffer<float> pair (2, (int) response.left.size());
            pair.copyFrom (0, 0, response.left.data(), pair.getNumSamples());
            pair.copyFrom (1, 0, response.right.data(), pair.getNumSamples());
            const auto file = folder.getChildFile ("response" + juce::String (index) + ".wav");
            writeWav (file, pair);
            inputs << " -i " << file.getFullPathName().quoted();
            pads << "[" << index++ << ":a]";
        }

        // ffmpeg names the 24 channels of a 22.2 layout; which name meets which response does
        // not change the cost.
        const juce::String names = "FL|FR|FC|LFE|BL|BR|FLC|FRC|BC|SL|SR|TC|TFL|TFC|TFR|TBL|TBC|TBR|LFE2|TSL|TSR|BFC|BFL|BFR";
        const auto command = "ffmpeg -nostdin -v error -guess_layout_max 0 " + inputs + " -filter_complex \""
                             + "[0:a]aformat=channel_layouts=22.2[speakers];"
                             + pads.replace ("[0:a]", "[speakers]") + "headphone=map=" + names + ":type=freq\" -f null -";

        const auto before = childrenCpuSeconds();
        const auto status = std::system (command.toRawUTF8());
        const auto ffmpegSeconds = childrenCpuSeconds() - before;

        Renderer renderer (SpeakerLayoutID::surround222, 512);
        const auto ours = measure (renderer, input, callPatterns()[4], seconds, 3).cpuPerSecond;
        folder.deleteRecursively();

        if (status != 0)
        {
            std::printf ("\nffmpeg's headphone filter failed (status %d):\n  %s\n", status, command.toRawUTF8());
            return;
        }

        std::printf ("\n20 s of 24 channels with the 22.2 responses, CPU-s/s: ffmpeg headphone (type=freq) %.4f, "
                     "ours at 512-sample blocks %.4f: %.1fx cheaper\n",
                     ffmpegSeconds / seconds, ours, ffmpegSeconds / seconds / ours);
    }
   #endif
} // namespace

} // namespace velnor::bench

int main (int argc, char* argv[])
{
    using namespace velnor;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto quick = argc > 1 && juce::String (argv[1]) == "--quick";
    const auto headTrackingOnly = argc > 1 && juce::String (argv[1]) == "--head-tracking";

    if (argc > 1 && juce::String (argv[1]) == "--room")
    {
        bench::benchmarkRoom (SpeakerLayoutID::surround222);
        return 0;
    }

    if (argc > 1 && juce::String (argv[1]) == "--own-room")
    {
        bench::benchmarkOwnRoom (SpeakerLayoutID::surround222);
        return 0;
    }

    if (argc > 1 && juce::String (argv[1]) == "--headphones")
    {
        bench::benchmarkHeadphones();
        return 0;
    }

    if (argc > 1 && juce::String (argv[1]) == "--ambisonics")
    {
        bench::benchmarkAmbisonics();
        return 0;
    }

    std::printf ("Binaural renderer at 48 kHz: CPU seconds per second of audio (thread CPU time, the median of three\n"
                 "runs of 5 s), and the costliest call against the mean (per position in the work's period, the\n"
                 "median over the periods measured).\n");

    if (! headTrackingOnly)
        for (auto layout : { SpeakerLayoutID::stereo, SpeakerLayoutID::surround51,
                             SpeakerLayoutID::surround714Tp45, SpeakerLayoutID::surround222, SpeakerLayoutID::ambisonic3 })
            bench::benchmarkLayout (layout);

    for (auto layout : { SpeakerLayoutID::surround714Tp45, SpeakerLayoutID::surround222 })
        bench::benchmarkHeadTracking (layout);

    bench::benchmarkTrackerLag (SpeakerLayoutID::surround714Tp45);

    if (! headTrackingOnly)
    {
        bench::benchmarkRoom (SpeakerLayoutID::surround222);
        bench::benchmarkOwnRoom (SpeakerLayoutID::surround222);
        bench::benchmarkHeadphones();
        bench::benchmarkAmbisonics();
    }

   #if ! JUCE_WINDOWS
    if (! quick && ! headTrackingOnly)
        bench::compareWithFfmpeg();
   #endif

    return 0;
}
