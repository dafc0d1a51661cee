// A head tracker's OSC messages: what each kind says, what is ignored, and the same through a
// real UDP socket on the loopback interface, into the head-tracking controls the renderer reads.

#include "session/ConfigProperties.h"
#include "support/ProcessorHarness.h"
#include "input/OscHeadTracker.h"
#include "input/OscPacketReader.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace velnor
{

namespace
{
    struct Angles { double yaw, pitch, roll; };

    Angles anglesOf (const Rotation& rotation)
    {
        Angles result {};
        rotation.toYawPitchRoll (result.yaw, result.pitch, result.roll);
        return result;
    }

    void expectAngles (const Rotation& rotation, Angles expected, const std::string& what)
    {
        const auto actual = anglesOf (rotation);
        EXPECT_NEAR (actual.yaw, expected.yaw, 1.0e-3) << what;
        EXPECT_NEAR (actual.pitch, expected.pitch, 1.0e-3) << what;
        EXPECT_NEAR (actual.roll, expected.roll, 1.0e-3) << what;
    }

    juce::OSCMessage message (const juce::String& address, std::initializer_list<juce::OSCArgument> arguments)
    {
        juce::OSCMessage result { juce::OSCAddressPattern (address) };
        for (const auto& argument : arguments)
            result.addArgument (argument);
        return result;
    }

    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (HeadTrackerMessages, EachKindOfMessageWithAnyPrefix)
{
    HeadTrackerMessages messages;

    EXPECT_TRUE (messages.take (message ("/ypr", { 30.0f, 10.0f, -5.0f })).moved);
    expectAngles (messages.getOrientation(), { 30.0, 10.0, -5.0 }, "/ypr");

    EXPECT_TRUE (messages.take (message ("/some/phone/app/yaw", { -45.0f })).moved);
    expectAngles (messages.getOrientation(), { -45.0, 10.0, -5.0 }, "a single axis keeps the others");

    EXPECT_TRUE (messages.take (message ("/tracker/pitch", { 20 })).moved);
    EXPECT_TRUE (messages.take (message ("/roll", { 3.5f })).moved);
    expectAngles (messages.getOrientation(), { -45.0, 20.0, 3.5 }, "integers count");

    // A quaternion of a head turned 90 degrees to the left, not normalised.
    const auto half = std::sqrt (0.5f);
    EXPECT_TRUE (messages.take (message ("/bridge/quaternions", { 2.0f * half, 0.0f, 0.0f, 2.0f * half })).moved);
    expectAngles (messages.getOrientation(), { 90.0, 0.0, 0.0 }, "quaternions");

    EXPECT_TRUE (messages.take (message ("/ypr", { 370.0f, 45.0f, -190.0f })).moved);
    expectAngles (messages.getOrientation(), { 10.0, 45.0, 170.0 }, "wrapped");

    EXPECT_TRUE (messages.take (message ("/ypr", { 0.0f, 120.0f, 0.0f })).moved);
    EXPECT_LT (messages.getOrientation().degreesTo (Rotation::fromYawPitchRoll (0.0, 90.0, 0.0)), 1.0e-6) << "limited";
}

TEST (HeadTrackerMessages, WhatIsNotAnOrientationChangesNothing)
{
    HeadTrackerMessages messages;
    messages.take (message ("/ypr", { 12.0f, 3.0f, 4.0f }));

    const juce::OSCMessage rejected[] = {
        message ("/ypr", { 1.0f, 2.0f }),
        message ("/ypr", { 1.0f, 2.0f, 3.0f, 4.0f }),
        message ("/ypr", { 1.0f, juce::String ("up"), 3.0f }),
        message ("/ypr", { nan, 0.0f, 0.0f }),
        message ("/ypr", { 0.0f, infinity, 0.0f }),
        message ("/quaternions", { 0.0f, 0.0f, 0.0f, 0.0f }),
        message ("/quaternions", { 1.0f, nan, 0.0f, 0.0f }),
        message ("/yaw", {}),
        message ("/yaw", { juce::MemoryBlock (4, true) }),
        message ("/yawn", { 5.0f }),
        message ("/orientation", { 1.0f, 2.0f, 3.0f }),
    };

    for (const auto& m : rejected)
        EXPECT_FALSE (messages.take (m).moved) << m.getAddressPattern().toString();

    expectAngles (messages.getOrientation(), { 12.0, 3.0, 4.0 }, "after everything rejected");

    // Bundles are taken element by element, but not nested without end.
    juce::OSCBundle bundle;
    bundle.addElement (message ("/yaw", { 7.0f }));
    bundle.addElement (message ("/ypr", { nan, nan, nan }));
    EXPECT_TRUE (messages.take (bundle).moved);
    expectAngles (messages.getOrientation(), { 7.0, 3.0, 4.0 }, "bundle");

    juce::OSCBundle deep;
    deep.addElement (message ("/yaw", { 99.0f }));
    for (int level = 0; level < HeadTrackerMessages::deepestBundle + 2; ++level)
    {
        juce::OSCBundle outer;
        outer.addElement (deep);
        deep = outer;
    }
    EXPECT_FALSE (messages.take (deep).moved);
}

TEST (HeadTrackerMessages, EachPresetTakesItsOwnAddresses)
{
    // What each preset takes: the address, whether it moves the head (to yaw 30, pitch 10, roll
    // 5) or recentres, under the prefix "/SceneRotator" where the preset names one.
    using Preset = HeadTrackerMessages::Preset;
    struct Case { Preset preset; const char* address; int numArguments; bool moves; bool recentres; };
    const Case cases[] = {
        { Preset::anyPrefix, "/ypr", 3, true, false },
        { Preset::anyPrefix, "/SceneRotator/ypr", 3, true, false },
        { Preset::anyPrefix, "/adm/lis/ypr", 3, true, false },
        { Preset::anyPrefix, "/quaternion", 4, true, false },
        { Preset::anyPrefix, "/recentre", 0, false, true },
        { Preset::anyPrefix, "/tracker/recenter", 0, false, true },
        { Preset::prefix, "/SceneRotator/ypr", 3, true, false },
        { Preset::prefix, "/SceneRotator/quaternions", 4, true, false },
        { Preset::prefix, "/SceneRotator/recentre", 0, false, true },
        { Preset::prefix, "/ypr", 3, false, false },
        { Preset::prefix, "/Other/ypr", 3, false, false },
        { Preset::prefix, "/SceneRotator/deeper/ypr", 3, false, false },
        { Preset::prefix, "/SceneRotatorX/ypr", 3, false, false },
        { Preset::admListener, "/adm/lis/ypr", 3, true, false },
        { Preset::admListener, "/adm/obj/1/ypr", 3, false, false },
        { Preset::admListener, "/ypr", 3, false, false },
        { Preset::admListener, "/recentre", 0, false, false },
    };

    const auto expected = Rotation::fromYawPitchRoll (30.0, 10.0, 5.0);

    for (const auto& c : cases)
    {
        HeadTrackerMessages messages;
        messages.setPreset (c.preset, "/SceneRotator/");

        juce::OSCMessage m { juce::OSCAddressPattern (c.address) };
        if (c.numArguments == 3)
            for (const auto value : { 30.0f, 10.0f, 5.0f })
                m.addFloat32 (value);
        if (c.numArguments == 4)
            for (const auto value : { expected.w, expected.x, expected.y, expected.z })
                m.addFloat32 ((float) value);

        const auto outcome = messages.take (m);
        EXPECT_EQ (outcome.moved, c.moves) << c.address << " under preset " << (int) c.preset;
        EXPECT_EQ (outcome.recentre, c.recentres) << c.address << " under preset " << (int) c.preset;

        if (c.moves)
        {
            EXPECT_LT (messages.getOrientation().degreesTo (expected), 0.01) << c.address;
        }
    }

    // Components one at a time, taken once all four have come, in any order.
    HeadTrackerMessages messages;
    const std::pair<const char*, double> components[] = { { "/qz", expected.z }, { "/qx", expected.x }, { "/qw", expected.w }, { "/qy", expected.y } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (messages.take (message (components[i].first, { (float) components[i].second })).moved, i == 3) << components[i].first;
    }
    EXPECT_LT (messages.getOrientation().degreesTo (expected), 0.01);
}

TEST (HeadTrackerMessages, OrientationsAcrossTheSeamsStayWhatTheTrackerSent)
{
    // Around yaw and roll ±180 degrees and pitch ±90, in both signs of the quaternion: a
    // quaternion comes through as the same rotation, as do its angles sent as /ypr.
    struct Case { double yaw, pitch, roll; };
    const Case cases[] = {
        { 179.9, 0.0, 0.0 },  { -179.9, 0.0, 0.0 }, { 180.0, 30.0, 0.0 }, { -179.5, -40.0, 10.0 },
        { 0.0, 0.0, 179.9 },  { 20.0, 10.0, -179.9 }, { 179.0, 0.0, -179.0 },
        { 35.0, 89.99, 20.0 }, { -60.0, -89.99, 45.0 }, { 120.0, 90.0, 0.0 }, { 10.0, -90.0, -30.0 },
    };

    for (const auto& c : cases)
    {
        const auto expected = Rotation::fromYawPitchRoll (c.yaw, c.pitch, c.roll);

        for (const auto sign : { 1.0, -1.0 })
        {
            HeadTrackerMessages messages;
            ASSERT_TRUE (messages.take (message ("/q/quaternions", { (float) (sign * expected.w), (float) (sign * expected.x),
                                                                     (float) (sign * expected.y), (float) (sign * expected.z) })).moved);
            EXPECT_LT (messages.getOrientation().degreesTo (expected), 0.01)
                << "quaternion of yaw " << c.yaw << ", pitch " << c.pitch << ", roll " << c.roll << ", sign " << sign;
        }

        HeadTrackerMessages messages;
        ASSERT_TRUE (messages.take (message ("/ypr", { (float) c.yaw, (float) c.pitch, (float) c.roll })).moved);
        EXPECT_LT (messages.getOrientation().degreesTo (expected), 0.01) << "ypr " << c.yaw << ", " << c.pitch << ", " << c.roll;
    }
}

TEST (HeadTrackingControls, AReaderSeesOnlyWholeOrientations)
{
    // Near yaw 180 with the head looking up, the two orientations differ by a degree, and their
    // quaternions by sign: half of one and half of the other is a head looking down.
    const Rotation orientations[] = { Rotation::fromYawPitchRoll (179.5, 40.0, 5.0), Rotation::fromYawPitchRoll (-179.5, 40.0, -5.0) };
    std::atomic<float> enabled { 1.0f }, yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
    HeadTrackingControls controls { { &enabled, &yaw, &pitch, &roll } };
    controls.setTrackerOrientation (TrackerInput::osc, orientations[0], juce::Time::getMillisecondCounter());
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 400000; ++i)
        {
            const auto& q = orientations[i % 2];
            const auto sign = (i / 2) % 2 == 0 ? 1.0 : -1.0;
            controls.setTrackerOrientation (TrackerInput::osc, { sign * q.w, sign * q.x, sign * q.y, sign * q.z },
                                            juce::Time::getMillisecondCounter());
        }

        done = true;
    });

    int reads = 0, strays = 0;

    while (! done.load())
    {
        controls.beginBlock (64, 48000.0);
        const auto seen = controls.getOrientation();
        ++reads;

        if (std::min (seen.degreesTo (orientations[0]), seen.degreesTo (orientations[1])) > 0.01)
            ++strays;
    }

    writer.join();
    EXPECT_GT (reads, 1000);
    EXPECT_EQ (strays, 0) << "of " << reads << " reads";
}

TEST (OscPacketReader, ReadsMessagesAndBundlesAndRefusesWhatIsNotOsc)
{
    const auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        for (auto value : values)
            block.append (&value, 1);
        return block;
    };

    const auto text = [] (const char* s, size_t size)
    {
        return juce::MemoryBlock (s, size);
    };

    // "/head/ypr" ,fff 30 -10 0.5, as a tracker sends it.
    const auto ypr = text ("/head/ypr\0\0\0,fff\0\0\0\0\x41\xf0\0\0\xc1\x20\0\0\x3f\0\0\0", 32);
    const auto packet = OscPacketReader::read (ypr.getData(), ypr.getSize());
    ASSERT_TRUE (packet.has_value());
    const auto& message = std::get<juce::OSCMessage> (*packet);
    EXPECT_EQ (message.getAddressPattern().toString(), "/head/ypr");
    ASSERT_EQ (message.size(), 3);
    EXPECT_EQ (message[0].getFloat32(), 30.0f);
    EXPECT_EQ (message[1].getFloat32(), -10.0f);
    EXPECT_EQ (message[2].getFloat32(), 0.5f);

    // A bundle of that message, inside a bundle.
    juce::MemoryBlock inner ("#bundle\0\0\0\0\0\0\0\0\x01", 16);
    const char size[] = { 0, 0, 0, 32 };
    inner.append (size, 4);
    inner.append (ypr.getData(), ypr.getSize());
    juce::MemoryBlock outer ("#bundle\0\0\0\0\0\0\0\0\x01", 16);
    const char innerSize[] = { 0, 0, 0, (char) inner.getSize() };
    outer.append (innerSize, 4);
    outer.append (inner.getData(), inner.getSize());
    const auto nested = OscPacketReader::read (outer.getData(), outer.getSize());
    ASSERT_TRUE (nested.has_value());
    const auto& bundle = std::get<juce::OSCBundle> (*nested);
    ASSERT_EQ (bundle.size(), 1);
    ASSERT_TRUE (bundle[0].isBundle());
    EXPECT_EQ (bundle[0].getBundle()[0].getMessage().getAddressPattern().toString(), "/head/ypr");

    const juce::MemoryBlock refused[] = {
        // An address outside ASCII (the framework's own receiver read out of bounds on this one).
        bytes ({ 0x2f, 0xaf, 0x8a, 0x2f, 0x21, 0xbc, 0x33, 0x00, 0x68, 0x65, 0x00, 0x00, 0x00, 0xff }),
        text ("/yaw\xc3\xa9\0\0,f\0\0\x41\xf0\0\0", 16),
        text ("/yaw\0\0\0\0,f\0\0\x41\xf0", 14),          // cut short
        text ("/yaw\0\0\0\0,f\0\0\x41\xf0\0", 15),        // not whole words
        text ("/yaw\0\0\0\0,f\0\0", 12),                     // a float announced, none there
        text ("/yaw\0\0\0\0,d\0\0\0\0\0\0\0\0\0\0", 20), // a type it does not take
        text ("yaw\0,f\0\0\x41\xf0\0\0", 12),              // no leading slash
        text ("/yaw", 4),                                            // no end to the address
        text ("/yaw\0\0\0\0,b\0\0\x7f\xff\xff\xff", 16),   // a blob longer than the datagram
        text ("#bundle\0\0\0\0\0\0\0\0\x01\0\0\0\x40", 20), // an element past the end
        text ("#bundle\0\0\0\0\0\0\0\0\x01\0\0\0\0", 20),   // an empty element
    };

    for (const auto& datagram : refused)
        EXPECT_FALSE (OscPacketReader::read (datagram.getData(), datagram.getSize()).has_value())
            << juce::String::toHexString (datagram.getData(), (int) datagram.getSize());

    // Bundles nested past the limit.
    juce::MemoryBlock deep = ypr;
    for (int level = 0; level <= OscPacketReader::deepestBundle + 1; ++level)
    {
        juce::MemoryBlock wrapped ("#bundle\0\0\0\0\0\0\0\0\x01", 16);
        const auto length = (juce::uint32) deep.getSize();
        const char lengthBytes[] = { (char) (length >> 24), (char) (length >> 16), (char) (length >> 8), (char) length };
        wrapped.append (lengthBytes, 4);
        wrapped.append (deep.getData(), deep.getSize());
        deep = wrapped;
    }
    EXPECT_FALSE (OscPacketReader::read (deep.getData(), deep.getSize()).has_value());
}

//==============================================================================
class OscLoopbackTest : public ::testing::Test
{
protected:
    OscLoopbackTest()
    {
        for (port = 47500; port < 47600; ++port)
            if (tracker.listenOn (port) == OscHeadTracker::Status::listening)
                break;
    }

    /** Waits until the tracker has taken `count` messages in all. */
    bool waitForMessages (juce::uint32 count)
    {
        return test::runMessageLoopUntil ([&] { return tracker.getMessageCount() >= count; }, 5000);
    }

    /** The orientation the next block renders. */
    Rotation heard()
    {
        controls.beginBlock (64, 48000.0);
        return controls.getOrientation();
    }

    std::atomic<float> enabled { 1.0f }, yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
    HeadTrackingControls controls { { &enabled, &yaw, &pitch, &roll } };
    OscHeadTracker tracker { controls, nullptr, nullptr };
    int port = 0;
};

TEST_F (OscLoopbackTest, DatagramsMoveTheHeadAndWhatIsMalformedChangesNothing)
{
    ASSERT_EQ (tracker.getStatus(), OscHeadTracker::Status::listening);

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    ASSERT_TRUE (sender.send (juce::OSCAddressPattern ("/head/ypr"), 30.0f, 0.0f, 0.0f));
    ASSERT_TRUE (waitForMessages (1));
    EXPECT_TRUE (controls.isTrackerActive());
    expectAngles (heard(), { 30.0, 0.0, 0.0 }, "from the socket");

    // Garbage, truncated messages and wrong values, straight onto the socket.
    juce::DatagramSocket raw;
    const char* const datagrams[] = { "", "\xff\xff", "/ypr", "/ypr\0\0\0\0,fff\0\0\0\0\x3f\x80", "#bundle\0\0\0\0\0\0\0\0\x01\0\0\0\x7f" };
    for (const auto* datagram : datagrams)
        raw.write ("127.0.0.1", port, datagram, (int) std::strlen (datagram) + 5);

    ASSERT_TRUE (sender.send (juce::OSCAddressPattern ("/head/ypr"), nan, 1.0f, 2.0f));

    // A flood: thousands of datagrams as fast as the socket takes them.
    for (int i = 0; i < 5000; ++i)
        sender.send (juce::OSCAddressPattern ("/head/yaw"), (float) (i % 360 - 180));

    // A flood overruns the socket's buffer, and what it drops is gone; a tracker sends on, so
    // the next of its messages that gets through moves the head. The flood's own yaws include
    // -20, so only the pitch tells this message from the flood's tail.
    ASSERT_TRUE (test::runMessageLoopUntil ([&]
    {
        sender.send (juce::OSCAddressPattern ("/head/ypr"), -20.0f, 5.0f, 0.0f);
        test::runMessageLoop (20);
        const auto angles = anglesOf (heard());
        return std::abs (angles.yaw + 20.0) < 1.0e-3 && std::abs (angles.pitch - 5.0) < 1.0e-3;
    }, 5000));
    expectAngles (heard(), { -20.0, 5.0, 0.0 }, "after the flood");
}

TEST_F (OscLoopbackTest, OnlyThisComputerIsHeardUnlessTheUserOpensTheNetwork)
{
    // This machine's own address on a network, if it has one: a datagram sent there arrives as
    // one from the network would.
    juce::IPAddress outside;
    for (const auto& address : juce::IPAddress::getAllAddresses())
        if (! address.isIPv6 && address != juce::IPAddress::local() && ! address.toString().startsWith ("127."))
            outside = address;

    if (outside.isNull())
        std::printf ("This machine has no network address besides the loopback one: only loopback datagrams are sent.\n");

    const auto heard = [this] (const juce::String& address, float sentYaw)
    {
        const auto before = tracker.getMessageCount();
        juce::OSCSender sender;
        EXPECT_TRUE (sender.connect (address, port));
        sender.send (juce::OSCAddressPattern ("/ypr"), sentYaw, 0.0f, 0.0f);
        return test::runMessageLoopUntil ([&] { return tracker.getMessageCount() > before; }, 500);
    };

    ASSERT_EQ (tracker.getStatus(), OscHeadTracker::Status::listening);
    EXPECT_EQ (tracker.describeAddress(), "127.0.0.1:" + juce::String (port));
    EXPECT_TRUE (heard ("127.0.0.1", 10.0f));

    if (! outside.isNull())
    {
        EXPECT_FALSE (heard (outside.toString(), 20.0f)) << "from " << outside.toString();
    }

    ASSERT_EQ (tracker.listenOn (port, true), OscHeadTracker::Status::listening);
    EXPECT_EQ (tracker.describeAddress(), "all interfaces, port " + juce::String (port));
    EXPECT_TRUE (heard ("127.0.0.1", 30.0f));

    if (! outside.isNull())
    {
        EXPECT_TRUE (heard (outside.toString(), 40.0f)) << "from " << outside.toString();
    }
}

TEST_F (OscLoopbackTest, AnotherInstanceOnThePortIsToldAndStoppingFreesIt)
{
    std::set<int> claimed;
    const auto claim = [&claimed] (int p) { return claimed.insert (p).second; };
    const auto release = [&claimed] (int p) { claimed.erase (p); };

    OscHeadTracker first (controls, claim, release), second (controls, claim, release);

    // Other test processes probe the same range at the same time, so no port is assumed free:
    // each is found by listening on it.
    const auto listenOnAFreePort = [] (OscHeadTracker& instance, int from)
    {
        for (int candidate = from; candidate < from + 100; ++candidate)
            if (instance.listenOn (candidate) == OscHeadTracker::Status::listening)
                return candidate;
        return 0;
    };

    const auto sharedPort = listenOnAFreePort (first, 47800);
    ASSERT_NE (sharedPort, 0);
    EXPECT_EQ (second.listenOn (sharedPort), OscHeadTracker::Status::portTaken);

    first.listenOn (0);
    EXPECT_EQ (first.getStatus(), OscHeadTracker::Status::off);
    EXPECT_NE (listenOnAFreePort (second, sharedPort + 1), 0);
    EXPECT_EQ (first.listenOn (sharedPort), OscHeadTracker::Status::listening) << "stopping freed the port";
}

TEST (HeadTrackingInThePlugIn, ATrackersDatagramsMoveTheSoundAndTheHostParametersFollow)
{
    test::ProcessorHarness harness (juce::AudioChannelSet::create5point1());
    auto& processor = harness.processor;
    harness.setLayout (SpeakerLayoutID::surround51);
    processor.getApvtsManager().setBoolValue (ParameterIDs::headTracking, true);
    harness.prepare (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    auto& session = processor.getHeadTrackingSession();
    int port = 47700;
    for (; port < 47800; ++port)
    {
        processor.getConfigState().setProperty (ConfigProperties::oscPort, port, nullptr);
        if (session.getTracker().getStatus() == OscHeadTracker::Status::listening)
            break;
    }
    ASSERT_EQ (session.getTracker().getStatus(), OscHeadTracker::Status::listening);

    // The head turned 90 degrees to the left: the centre speaker is heard on the right.
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    ASSERT_TRUE (sender.send (juce::OSCAddressPattern ("/tracker/ypr"), 90.0f, 0.0f, 0.0f));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return processor.getHeadTracking().isTrackerActive(); }, 5000));
    harness.playSilence (60); // the glide

    juce::AudioBuffer<float> block (6, 256);
    block.clear();
    block.setSample (2, 0, 1.0f);
    harness.process (block);

    int leftOnset = -1, rightOnset = -1;
    for (int i = 0; i < 256 && (leftOnset < 0 || rightOnset < 0); ++i)
    {
        if (leftOnset < 0 && std::abs (block.getSample (0, i)) > 0.05f) leftOnset = i;
        if (rightOnset < 0 && std::abs (block.getSample (1, i)) > 0.05f) rightOnset = i;
    }

    EXPECT_GT (leftOnset - rightOnset, 20) << "left " << leftOnset << ", right " << rightOnset;

    // Hosts record the motion: the parameters follow the tracker.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return std::abs (processor.getApvtsManager().getValue (ParameterIDs::headYaw) - 90.0f) < 0.1f; }, 5000));
    EXPECT_NEAR (session.getMessageRate (TrackerInput::osc), 0.0, 5.0);
}

} // namespace velnor
