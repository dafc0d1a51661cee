// The direct sound of a turning head: today's output at the forward orientation, the anechoic
// set's cues where the head turns, and no clicks while it turns. References come from the
// measured anechoic set itself, read here with libmysofa.

#include "dsp/BinauralRenderer.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>
#include <mysofa.h>

#include <atomic>
#include <cmath>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;

    /** A head that looks where the test says. */
    class TestHead final : public HeadTrackingInput
    {
    public:
        bool isEnabled() const noexcept override { return enabled.load(); }
        Rotation getOrientation() const noexcept override
        {
            return Rotation::fromYawPitchRoll (yaw.load(), pitch.load(), roll.load());
        }

        std::atomic<bool> enabled { true };
        std::atomic<double> yaw { 0.0 }, pitch { 0.0 }, roll { 0.0 };
    };

    juce::AudioBuffer<float> render (BinauralRenderer& renderer, const juce::AudioBuffer<float>& input, int blockSize,
                                     const std::function<void (int)>& beforeBlock = {})
    {
        int start = 0;
        return test::renderBlocks (input, blockSize, input.getNumChannels(), [&] (auto& block)
        {
            if (beforeBlock)
                beforeBlock (start);

            renderer.process (block, block.getNumSamples());
            start += block.getNumSamples();
        });
    }


    double energyDb (const float* samples, int length)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double) samples[i] * samples[i];
        return 10.0 * std::log10 (sum + 1.0e-30);
    }

    struct Cues
    {
        double itdMicroseconds; // positive when the left ear is reached first
        double ildDb;           // left over right
    };

    /** The interaural cues of a pair of ear signals over the stretch [start, start + length). */
    Cues cuesOf (const float* left, const float* right, int start, int length, double rate)
    {
        return { 1.0e6 * (test::onsetOf (right + start, length) - test::onsetOf (left + start, length)) / rate,
                 energyDb (left + start, length) - energyDb (right + start, length) };
    }

    /** The measured anechoic set's cues at a direction, read from the SOFA file the library was
        made from (48 kHz). */
    Cues setCuesAt (double azimuth, double elevation)
    {
        int error = 0, filterLength = 0;
        const auto path = juce::File (TARNWELL_DATA_DIR).getChildFile ("thk-ku100-hrir/HRIR_L2702.sofa");
        auto* sofa = mysofa_open (path.getFullPathName().toRawUTF8(), 48000.0f, &filterLength, &error);
        EXPECT_NE (sofa, nullptr) << error;

        std::vector<float> left ((size_t) filterLength), right ((size_t) filterLength);
        float delayLeft = 0.0f, delayRight = 0.0f;
        float coordinates[3] = { (float) azimuth, (float) elevation, 1.0f };
        mysofa_s2c (coordinates);
        mysofa_getfilter_float_nointerp (sofa, coordinates[0], coordinates[1], coordinates[2], left.data(), right.data(),
                                         &delayLeft, &delayRight);
        mysofa_close (sofa);

        return cuesOf (left.data(), right.data(), 0, filterLength, 48000.0);
    }
} // namespace

TEST (DirectSoundTracker, AtTheForwardOrientationTheOutputIsTodaysToTheBit)
{
    // Tracking on and facing forward, or off whatever the angles say: the same as no tracking.
    const auto input = test::makeNoise (6, 48000, 3);
    BinauralRenderer plain (SpeakerLayoutID::surround51, sampleRate, 256);
    const auto expected = render (plain, input, 256);

    TestHead forward, off;
    off.enabled = false;
    off.yaw = 40.0;

    for (auto* head : { &forward, &off })
    {
        BinauralRenderer tracked (SpeakerLayoutID::surround51, sampleRate, 256, head);
        const auto output = render (tracked, input, 256);

        for (int ear = 0; ear < 2; ++ear)
            EXPECT_EQ (test::maxAbsDifference (output.getReadPointer (ear), expected.getReadPointer (ear), 48000), 0.0f);
    }
}

TEST (DirectSoundTracker, AHeadTurnedGivesTheCentreSpeakerTheSetsCuesOfTheOppositeDirection)
{
    // An impulse in the centre speaker of 5.1. With the head turned +30 degrees (to the left)
    // the speaker lies 30 degrees to the right: the direct sound's interaural time and level
    // differences must be the anechoic set's at -30 degrees, and flip at -30; at +90 the
    // speaker is on the right.
    struct Case { double yaw, expectedAzimuth; };

    for (const auto& c : { Case { 30.0, -30.0 }, Case { -30.0, 30.0 }, Case { 90.0, -90.0 } })
    {
        TestHead head;
        head.yaw = c.yaw;
        BinauralRenderer renderer (SpeakerLayoutID::surround51, sampleRate, 64, &head);

        const auto impulse = test::makeImpulse (6, 4096, 2);
        const auto output = render (renderer, impulse, 64);

        // The direct sound: from 0.75 ms before the first arrival to 2.5 ms after it.
        const auto first = (int) std::min (test::onsetOf (output.getReadPointer (0), 4096), test::onsetOf (output.getReadPointer (1), 4096));
        const auto start = std::max (0, first - 36);
        const auto rendered = cuesOf (output.getReadPointer (0), output.getReadPointer (1), start, 156, sampleRate);
        const auto expected = setCuesAt (c.expectedAzimuth, 0.0);

        ::testing::Test::RecordProperty ("itd_us_yaw_" + std::to_string ((int) c.yaw), (int) std::lround (rendered.itdMicroseconds));
        ::testing::Test::RecordProperty ("ild_cdB_yaw_" + std::to_string ((int) c.yaw), (int) std::lround (100 * rendered.ildDb));
        EXPECT_NEAR (rendered.itdMicroseconds, expected.itdMicroseconds, 42.0) << "yaw " << c.yaw;
        EXPECT_NEAR (rendered.ildDb, expected.ildDb, 3.0) << "yaw " << c.yaw;
        std::printf ("yaw %+.0f: rendered ITD %+.0f us ILD %+.1f dB; set at %+.0f: ITD %+.0f us ILD %+.1f dB\n",
                     c.yaw, rendered.itdMicroseconds, rendered.ildDb, c.expectedAzimuth, expected.itdMicroseconds, expected.ildDb);
    }
}

TEST (DirectSoundTracker, ALowSineStaysALowSineWhileTheHeadTurns)
{
    // A 200 Hz sine in the left speaker of "Stereo", the head turning at 180 degrees a second
    // with pitch and roll wobbling. A click or a switched filter is broadband; a smooth turn
    // keeps everything above 2 kHz at least 60 dB under the output.
    for (const auto blockSize : { 64, 512 })
    {
        TestHead head;
        BinauralRenderer renderer (SpeakerLayoutID::stereo, sampleRate, blockSize, &head);

        const int length = 2 * 48000;
        auto input = test::makeSine (2, length, 200.0, sampleRate, 0.5f);
        input.clear (1, 0, length);

        const auto output = render (renderer, input, blockSize, [&] (int start)
        {
            const auto seconds = start / sampleRate;
            head.yaw = std::fmod (180.0 * seconds + 180.0, 360.0) - 180.0;
            head.pitch = 10.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.7 * seconds);
            head.roll = 8.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.45 * seconds);
        });

        // The power spectrum of the last 0.68 s.
        const int analysed = 32768, start = length - analysed;

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto ratioDb = test::powerAboveDb (output.getReadPointer (ear) + start, analysed, sampleRate, 2000.0);
            std::printf ("blocks of %d, ear %d: above 2 kHz %.1f dB under the output\n", blockSize, ear, -ratioDb);
            EXPECT_LT (ratioDb, -60.0) << "blocks of " << blockSize << ", ear " << ear;
        }
    }
}

TEST (DirectSoundTracker, AHeadThatTurnsAndStopsSoundsAsOneHeldThere)
{
    // However the head got where it stopped, once it stays there the output is what a head
    // held there from the start renders: no correction made mid-turn may linger.
    struct Step { double seconds, yaw, pitch, roll; };
    struct Path { const char* name; std::vector<Step> steps; };

    const Path paths[] = {
        { "a quick turn to -30", { { 0.0, 0.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0, 0.0 }, { 1.01, -30.0, 0.0, 0.0 } } },
        { "a quick turn to +30", { { 0.0, 0.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0, 0.0 }, { 1.01, 30.0, 0.0, 0.0 } } },
        { "a quick turn to -90", { { 0.0, 0.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0, 0.0 }, { 1.01, -90.0, 0.0, 0.0 } } },
        { "a slow turn with a nod", { { 0.0, 0.0, 0.0, 0.0 }, { 0.3, 10.0, 5.0, 0.0 }, { 1.2, 47.3, -12.1, 6.2 } } },
        { "there and back", { { 0.0, 0.0, 0.0, 0.0 }, { 0.5, -35.0, 0.0, 0.0 }, { 1.0, 0.0, 0.0, 0.0 } } },
    };

    const auto orientationAt = [] (const Path& path, double seconds)
    {
        auto previous = path.steps.front();

        for (const auto& step : path.steps)
        {
            if (seconds < step.seconds)
            {
                const auto t = (seconds - previous.seconds) / (step.seconds - previous.seconds);
                return Step { seconds, previous.yaw + t * (step.yaw - previous.yaw), previous.pitch + t * (step.pitch - previous.pitch),
                              previous.roll + t * (step.roll - previous.roll) };
            }

            previous = step;
        }

        return previous;
    };

    const int length = (int) (2.5 * sampleRate), compared = (int) (0.5 * sampleRate);
    const auto input = test::makeNoise (6, length, 11);

    for (const auto blockSize : { 64, 512 })
    {
        for (const auto& path : paths)
        {
            TestHead moving, held;
            const auto last = path.steps.back();
            held.yaw = last.yaw;
            held.pitch = last.pitch;
            held.roll = last.roll;

            BinauralRenderer turned (SpeakerLayoutID::surround51, sampleRate, blockSize, &moving);
            BinauralRenderer still (SpeakerLayoutID::surround51, sampleRate, blockSize, &held);

            const auto output = render (turned, input, blockSize, [&] (int start)
            {
                const auto now = orientationAt (path, start / sampleRate);
                moving.yaw = now.yaw;
                moving.pitch = now.pitch;
                moving.roll = now.roll;
            });
            const auto expected = render (still, input, blockSize);
            const auto peak = std::max (expected.getMagnitude (0, 0, length), expected.getMagnitude (1, 0, length));

            for (int ear = 0; ear < 2; ++ear)
                EXPECT_LE (test::maxAbsDifference (output.getReadPointer (ear) + length - compared,
                                                   expected.getReadPointer (ear) + length - compared, compared),
                           1.0e-7f * peak)
                    << path.name << ", blocks of " << blockSize << ", ear " << ear;
        }
    }
}

} // namespace velnor
