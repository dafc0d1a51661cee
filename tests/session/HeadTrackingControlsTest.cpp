// How the head-tracking controls condition what the trackers send: the newest input leads,
// recentring lands within a block, the drift pull and the smoothing follow hand-worked figures,
// and a lost tracker leaves the head where it was.

#include "session/HeadTrackingControls.h"

#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <thread>

namespace velnor
{

namespace
{
    using test::yawOf;

    std::uint32_t now() { return juce::Time::getMillisecondCounter(); }

    /** Controls with host parameters of their own, tracking on. */
    struct Fixture
    {
        std::atomic<float> enabled { 1.0f }, yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
        HeadTrackingControls controls { { &enabled, &yaw, &pitch, &roll } };

        void send (TrackerInput input, double yawDegrees, double pitchDegrees = 0.0, double rollDegrees = 0.0)
        {
            controls.setTrackerOrientation (input, Rotation::fromYawPitchRoll (yawDegrees, pitchDegrees, rollDegrees), now());
        }

        Rotation block (int numSamples = 64)
        {
            controls.beginBlock (numSamples, 48000.0);
            return controls.getOrientation();
        }
    };
} // namespace

TEST (HeadTrackingControls, TheNewestInputLeadsAndFlipsTurnIt)
{
    Fixture f;
    EXPECT_EQ (f.block().degreesTo ({}), 0.0) << "the parameters, before any tracker";

    f.send (TrackerInput::osc, 10.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (3));
    f.send (TrackerInput::opentrack, 20.0);
    EXPECT_NEAR (yawOf (f.block()), 20.0, 0.01);
    EXPECT_EQ (f.controls.getNewestInput(), TrackerInput::opentrack);

    std::this_thread::sleep_for (std::chrono::milliseconds (3));
    f.send (TrackerInput::hostMidi, 30.0);
    EXPECT_NEAR (yawOf (f.block()), 30.0, 0.01);
    EXPECT_EQ (f.controls.getNewestInput(), TrackerInput::hostMidi);
    EXPECT_EQ (f.controls.getMessageCount (TrackerInput::opentrack), 1u);

    f.controls.setFlips (true, false, true);
    std::this_thread::sleep_for (std::chrono::milliseconds (3));
    f.send (TrackerInput::midiDevice, 30.0, 10.0, 5.0);
    EXPECT_LT (f.block().degreesTo (Rotation::fromYawPitchRoll (-30.0, 10.0, -5.0)), 0.01);
    EXPECT_LT (f.controls.getRenderedOrientation().degreesTo (Rotation::fromYawPitchRoll (-30.0, 10.0, -5.0)), 0.01);
}

TEST (HeadTrackingControls, RecentringReachesForwardWithinOneBlock)
{
    for (const auto smoothing : { 0.0, 50.0 })
    {
        Fixture f;
        f.controls.setSmoothing (smoothing);
        f.send (TrackerInput::osc, 40.0, 10.0, -5.0);

        for (int i = 0; i < 200; ++i)
            f.block();

        f.controls.requestRecentre();
        EXPECT_LT (f.block().degreesTo ({}), 0.01) << "smoothing " << smoothing;

        // Turning 20 degrees further from there reads as 20 degrees.
        f.send (TrackerInput::osc, 60.0, 10.0, -5.0);
        for (int i = 0; i < 400; ++i)
            f.block();
        EXPECT_NEAR (f.block().degreesTo ({}), 20.0, 0.5) << "smoothing " << smoothing;
    }
}

TEST (HeadTrackingControls, TheDriftPullTakesYawBackAtItsRate)
{
    // A head held at yaw 30, pitch 10 with a pull of 2 degrees a second: after 5 s of 64-sample
    // blocks, yaw is 20 and pitch still 10; the pull stops at the centre.
    Fixture f;
    f.controls.setDriftPull (2.0);
    const auto blocksPerSecond = 48000 / 64;

    for (int i = 0; i < 5 * blocksPerSecond; ++i)
    {
        f.send (TrackerInput::opentrack, 30.0, 10.0);
        f.block();
    }

    double yaw, pitch, roll;
    f.controls.getOrientation().toYawPitchRoll (yaw, pitch, roll);
    EXPECT_NEAR (yaw, 20.0, 0.05);
    EXPECT_NEAR (pitch, 10.0, 0.01);

    for (int i = 0; i < 15 * blocksPerSecond; ++i)
    {
        f.send (TrackerInput::opentrack, 30.0, 10.0);
        f.block();
    }

    f.controls.getOrientation().toYawPitchRoll (yaw, pitch, roll);
    EXPECT_NEAR (yaw, 0.0, 0.01);
    EXPECT_NEAR (pitch, 10.0, 0.01);
}

TEST (HeadTrackingControls, SmoothingAtItsLowestDelaysByNoMoreThanFiveMilliseconds)
{
    // A head turning at 90 degrees a second: a one-pole of time constant τ updated every block
    // of T seconds settles behind a ramp by r T a / (1 - a), a = exp(-T/τ), which is below r τ.
    Fixture f;
    const auto lowest = HeadTrackingControls::smoothingChoices[1];
    ASSERT_EQ (lowest, 5.0);
    f.controls.setSmoothing (lowest);

    constexpr double rate = 90.0, blockSeconds = 32.0 / 48000.0;
    double target = 0.0, lag = 0.0;

    for (int i = 0; i < 1000; ++i)
    {
        target = -60.0 + rate * blockSeconds * i;
        f.send (TrackerInput::osc, target);
        lag = target - yawOf (f.block (32));
    }

    const auto a = std::exp (-blockSeconds / (lowest * 0.001));
    EXPECT_NEAR (lag, rate * blockSeconds * a / (1.0 - a), 0.01);
    EXPECT_LE (lag / rate, 0.005);

    f.controls.setSmoothing (0.0);
    f.send (TrackerInput::osc, 12.0);
    EXPECT_NEAR (yawOf (f.block (32)), 12.0, 1.0e-9) << "off is off";
}

TEST (HeadTrackingControls, ALostTrackerLeavesTheHeadWhereItWasUntilTheParametersMove)
{
    Fixture f;
    f.send (TrackerInput::osc, 25.0);
    EXPECT_NEAR (yawOf (f.block()), 25.0, 0.01);
    EXPECT_FALSE (f.controls.isTrackerLost());

    std::this_thread::sleep_for (std::chrono::milliseconds (HeadTrackingControls::trackerTimeoutMs + 100));
    EXPECT_TRUE (f.controls.isTrackerLost());
    EXPECT_NEAR (yawOf (f.block()), 25.0, 0.01) << "held, not back to the parameters";
    EXPECT_EQ (f.controls.getFollowing(), HeadTrackingControls::Following::holding);

    // Recentring while lost makes the held head forward.
    f.controls.requestRecentre();
    EXPECT_LT (f.block().degreesTo ({}), 0.01);

    // The parameters moving away from where they stood take the head back.
    f.yaw = -40.0f;
    EXPECT_NEAR (yawOf (f.block()), -40.0, 0.01);
    EXPECT_EQ (f.controls.getFollowing(), HeadTrackingControls::Following::parameters);

    // And the tracker, when it speaks again (recentred where it was).
    f.send (TrackerInput::osc, 35.0);
    EXPECT_NEAR (yawOf (f.block()), 10.0, 0.05);
    EXPECT_FALSE (f.controls.isTrackerLost());
}

} // namespace velnor
