// The head trackers' inputs end to end: opentrack and OSC datagrams through real sockets on the
// loopback interface, a MIDI device through a virtual ALSA sequencer port where the machine has
// one, and the host's MIDI through the plug-in, down to the first block that renders a message.

#include "input/MidiDeviceHeadTracker.h"
#include "input/MidiTrackerMessages.h"
#include "input/OpentrackHeadTracker.h"
#include "input/OscHeadTracker.h"
#include "session/ConfigProperties.h"
#include "dsp/BinauralRenderer.h"
#include "session/HeadTrackingControls.h"
#include "support/ProcessorHarness.h"
#include "support/TestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velnor
{

namespace
{
    using test::yawOf;

    /** An opentrack datagram: x, y, z, yaw, pitch, roll as little-endian doubles. */
    std::vector<unsigned char> opentrackDatagram (double yaw, double pitch, double roll)
    {
        std::vector<unsigned char> bytes;

        for (const double value : { 1.0, 2.0, 3.0, yaw, pitch, roll })
        {
            std::uint64_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            for (int b = 0; b < 8; ++b)
                bytes.push_back ((unsigned char) (bits >> (8 * b)));
        }

        return bytes;
    }

    /** The dedicated tracker's System Exclusive message of yaw, pitch and roll (radians, 2^-11 steps). */
    juce::MidiMessage trackerAngles (double yawDegrees, double pitchDegrees = 0.0, double rollDegrees = 0.0)
    {
        std::vector<std::uint8_t> bytes { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00 };

        for (const auto degrees : { yawDegrees, pitchDegrees, rollDegrees })
        {
            const auto steps = (int) std::lround (degrees * 3.14159265358979323846 / 180.0 * 2048.0) & 0x3fff;
            bytes.push_back ((std::uint8_t) (steps >> 7));
            bytes.push_back ((std::uint8_t) (steps & 0x7f));
        }

        bytes.push_back (0xf7);
        return juce::MidiMessage (bytes.data(), (int) bytes.size());
    }

    struct Controls
    {
        std::atomic<float> enabled { 1.0f }, yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
        HeadTrackingControls controls { { &enabled, &yaw, &pitch, &roll } };

        Rotation heard()
        {
            controls.beginBlock (64, 48000.0);
            return controls.getOrientation();
        }
    };

    /** Listens on the first free port from `first`. */
    template <typename Tracker>
    int listenOnAFreePort (Tracker& tracker, int first)
    {
        for (int port = first; port < first + 100; ++port)
            if (tracker.listenOn (port) == UdpListener::Status::listening)
                return port;

        return 0;
    }
} // namespace

TEST (TrackerInputs, OpentrackDatagramsOnTheLoopbackAndDroppedOnesCounted)
{
    Controls c;
    OpentrackHeadTracker tracker (c.controls, nullptr, nullptr);
    const auto port = listenOnAFreePort (tracker, 47900);
    ASSERT_NE (port, 0);

    juce::DatagramSocket socket;
    const auto datagram = opentrackDatagram (-35.0, 12.0, 4.0);
    ASSERT_EQ (socket.write ("127.0.0.1", port, datagram.data(), (int) datagram.size()), (int) datagram.size());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return c.controls.getMessageCount (TrackerInput::opentrack) == 1; }, 5000));
    EXPECT_LT (c.heard().degreesTo (Rotation::fromYawPitchRoll (-35.0, 12.0, 4.0)), 0.01);

    // Another size, or values that are not numbers: dropped, counted, and the head stays.
    auto notANumber = opentrackDatagram (std::nan (""), 0.0, 0.0);
    const std::vector<std::vector<unsigned char>> dropped { std::vector<unsigned char> (datagram.begin(), datagram.end() - 1),
                                                            std::vector<unsigned char> (64, 0x41), notANumber,
                                                            std::vector<unsigned char> (1, 0) };

    for (const auto& bytes : dropped)
        socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return tracker.getDroppedCount() == dropped.size(); }, 5000));
    EXPECT_EQ (c.controls.getMessageCount (TrackerInput::opentrack), 1u);
    EXPECT_LT (c.heard().degreesTo (Rotation::fromYawPitchRoll (-35.0, 12.0, 4.0)), 0.01);
}

TEST (TrackerInputs, OscRecentresFromTheSocket)
{
    Controls c;
    OscHeadTracker tracker (c.controls, nullptr, nullptr);
    const auto port = listenOnAFreePort (tracker, 48000);
    ASSERT_NE (port, 0);

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    ASSERT_TRUE (sender.send (juce::OSCAddressPattern ("/SceneRotator/ypr"), 50.0f, 0.0f, 0.0f));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return tracker.getMessageCount() == 1; }, 5000));
    EXPECT_NEAR (yawOf (c.heard()), 50.0, 0.01);

    ASSERT_TRUE (sender.send (juce::OSCAddressPattern ("/SceneRotator/recenter")));
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return c.heard().degreesTo ({}) < 0.01; }, 5000));
}

TEST (TrackerInputs, AMidiDeviceOpenedDirectly)
{
    // A virtual port of the ALSA sequencer stands for the tracker: what it sends is the device's
    // input, and a port of the same name takes what the plug-in sends to the device.
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "This machine has no ALSA sequencer (/dev/snd/seq): no virtual MIDI port can stand for a tracker "
                        "here. The MIDI device's messages are covered byte by byte by the MidiTrackerMessages tables.";

    const juce::String name ("Tarnwell test tracker");
    struct Collector final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            received.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
        }

        bool has (const std::uint8_t* bytes, size_t size)
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::any_of (received.begin(), received.end(), [&] (const auto& m) { return m.size() == size && std::equal (m.begin(), m.end(), bytes); });
        }

        std::mutex lock;
        std::vector<std::vector<std::uint8_t>> received;
    } toDevice;

    auto deviceOut = juce::MidiOutput::createNewDevice (name);
    auto deviceIn = juce::MidiInput::createNewDevice (name, &toDevice);
    ASSERT_NE (deviceOut, nullptr);
    ASSERT_NE (deviceIn, nullptr);
    deviceIn->start();

    Controls c;
    MidiDeviceHeadTracker tracker (c.controls);
    tracker.choose (name);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return tracker.getStatus() == MidiDeviceHeadTracker::Status::open; }, 3000));

    const auto& stream = MidiTrackerMessages::streamQuaternions;
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return toDevice.has (stream.data(), stream.size()); }, 3000))
        << "asked to stream quaternions";

    deviceOut->sendMessageNow (trackerAngles (40.0));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return c.controls.getMessageCount (TrackerInput::midiDevice) == 1; }, 3000));
    EXPECT_NEAR (yawOf (c.heard()), 40.0, 0.03);

    tracker.zero();
    const auto& zero = MidiTrackerMessages::zero;
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return toDevice.has (zero.data(), zero.size()); }, 3000)) << "zeroed";

    // Unplugged and plugged back in: open again within about a second.
    deviceOut.reset();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return tracker.getStatus() == MidiDeviceHeadTracker::Status::absent; }, 3000));
    deviceOut = juce::MidiOutput::createNewDevice (name);
    ASSERT_NE (deviceOut, nullptr);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return tracker.getStatus() == MidiDeviceHeadTracker::Status::open; }, 1500));
}

//==============================================================================
namespace
{
    /** The same plug-in twice over the same audio, for what a tracker's message changes in one. */
    class TwinPlugIns
    {
    public:
        explicit TwinPlugIns (int block) : blockSize (block)
        {
            for (auto* harness : { &withMessage, &without })
            {
                harness->setLayout (SpeakerLayoutID::surround51);
                harness->processor.getApvtsManager().setBoolValue (ParameterIDs::headTracking, true);
                harness->prepare (48000.0, blockSize);
                settled = harness->settle() && settled;
            }
        }

        /** One block of the same noise into both, each with its own MIDI; the first sample at
            which their ears differ, or -1. */
        int process (juce::MidiBuffer midiWith, juce::MidiBuffer midiWithout)
        {
            juce::AudioBuffer<float> a (6, blockSize), b (6, blockSize);

            for (int channel = 0; channel < 6; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    a.setSample (channel, i, random.nextFloat() * 0.2f - 0.1f);

            b.makeCopyOf (a);
            withMessage.process (a, midiWith);
            without.process (b, midiWithout);

            for (int i = 0; i < blockSize; ++i)
                for (int ear = 0; ear < 2; ++ear)
                    if (std::abs (a.getSample (ear, i) - b.getSample (ear, i)) > 1.0e-5f)
                        return i;

            return -1;
        }

        const int blockSize;
        bool settled = true;

    private:
        test::ProcessorHarness withMessage { juce::AudioChannelSet::create5point1() };
        test::ProcessorHarness without { juce::AudioChannelSet::create5point1() };
        juce::Random random { 7 };
    };

    juce::MidiBuffer midiOf (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        return midi;
    }
} // namespace

TEST (TrackerLag, AMessageIsRenderedWithinOneBlockAndOneCorrectionPeriod)
{
    // The host's MIDI arrives with the block it belongs to: its arrival is that block's first
    // sample. Both instances hear a head turning at 90 degrees a second, one message a block;
    // then one of them hears a message 5 degrees further on. Its ears must differ from the
    // other's within the block the message came with plus one renewal period of the direct
    // sounds: 10 ms in whole head blocks, or three head blocks where those are longer. At each
    // block size the message comes at several points of that period.
    for (const int blockSize : { 64, 256 })
    {
        const auto head = headSizeForBlocksOf (blockSize);
        const auto headBlocksPerRenewal = std::max (3, (int) std::ceil (480.0 / head));
        const auto maximumLag = blockSize + headBlocksPerRenewal * head;
        int worst = 0;

        for (int phase = 0; phase < 3; ++phase)
        {
            TwinPlugIns twins (blockSize);
            ASSERT_TRUE (twins.settled);
            const auto yawAt = [&] (int block) { return 90.0 * block * blockSize / 48000.0; };
            const auto turnBlocks = 20 + phase * (headBlocksPerRenewal * head / blockSize + 1) / 3;

            for (int block = 0; block < turnBlocks; ++block)
                ASSERT_EQ (twins.process (midiOf (trackerAngles (yawAt (block))), midiOf (trackerAngles (yawAt (block)))), -1)
                    << "the same messages render the same, block " << block;

            auto first = twins.process (midiOf (trackerAngles (yawAt (turnBlocks) + 5.0)), midiOf (trackerAngles (yawAt (turnBlocks))));
            int blocksAfter = 0;

            for (; first < 0 && blocksAfter < 50; ++blocksAfter)
                first = twins.process ({}, {});

            ASSERT_GE (first, 0) << "the message was never rendered";
            worst = std::max (worst, blocksAfter * blockSize + first);
        }

        std::printf ("Blocks of %d: from a message's arrival to its first rendered sample at most %.2f ms (the bound %.2f ms).\n",
                     blockSize, worst / 48.0, maximumLag / 48.0);
        EXPECT_LE (worst, maximumLag) << "blocks of " << blockSize;
    }
}

} // namespace velnor
