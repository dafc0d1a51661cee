// libFuzzer target: any bytes sent to a head tracker's inputs, as a tracker or anything else on
// the network or a MIDI cable might send them. They go as a datagram through real UDP sockets on
// the loopback interface to the OSC and the opentrack inputs, and as MIDI (the whole, and split
// at each status byte) to the MIDI input. A valid message follows on each socket; once it has
// been taken, the orientation must still be a rotation, a datagram of the wrong size for
// opentrack must have been dropped, and MIDI that is no tracker's message must not have moved
// the head.

#include "input/MidiTrackerMessages.h"
#include "input/OpentrackHeadTracker.h"
#include "input/OpentrackPacket.h"
#include "input/OscHeadTracker.h"
#include "session/HeadTrackingControls.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
    struct Fixture
    {
        Fixture()
        {
            for (port = 48100; port < 48400; ++port)
                if (tracker.listenOn (port) == velnor::OscHeadTracker::Status::listening)
                    break;

            for (opentrackPort = port + 1; opentrackPort < 48500; ++opentrackPort)
                if (opentrack.listenOn (opentrackPort) == velnor::OpentrackHeadTracker::Status::listening)
                    break;

            if (tracker.getStatus() != velnor::OscHeadTracker::Status::listening
                || opentrack.getStatus() != velnor::OpentrackHeadTracker::Status::listening || ! sender.connect ("127.0.0.1", port))
                __builtin_trap();

            midi.setRecentreTrigger ({ velnor::MidiTrackerMessages::RecentreTrigger::Kind::controller, 20 });
        }

        std::atomic<float> enabled { 1.0f }, yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
        velnor::HeadTrackingControls controls { { &enabled, &yaw, &pitch, &roll } };
        velnor::OscHeadTracker tracker { controls, nullptr, nullptr };
        velnor::OpentrackHeadTracker opentrack { controls, nullptr, nullptr };
        velnor::MidiTrackerMessages midi;
        juce::DatagramSocket raw;
        juce::OSCSender sender;
        int port = 0, opentrackPort = 0;
        juce::uint32 sentinels = 0;
    };

    // Deliberately never destroyed: the fuzzer may exit from anywhere.
    Fixture& fixture()
    {
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        static auto* instance = new Fixture();
        juce::ignoreUnused (juce);
        return *instance;
    }

    void expectRotation (const velnor::Rotation& orientation)
    {
        const auto norm = orientation.w * orientation.w + orientation.x * orientation.x + orientation.y * orientation.y
                          + orientation.z * orientation.z;

        if (! std::isfinite (norm) || std::abs (norm - 1.0) > 1.0e-3)
            __builtin_trap();
    }

    template <typename Condition>
    void waitFor (Condition condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while (! condition() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::yield();
    }

    /** Whether MIDI of these bytes could be a tracker's: its System Exclusive, or a controller or
        note message. */
    bool couldBeATrackersMessage (const std::uint8_t* data, std::size_t size)
    {
        return size > 0 && (data[0] == 0xf0 || (data[0] & 0xf0) == 0xb0 || (data[0] & 0xf0) == 0x90);
    }

    void takeMidi (velnor::MidiTrackerMessages& midi, const std::uint8_t* data, std::size_t size)
    {
        const auto before = midi.getOrientation();
        const auto outcome = midi.take (data, size);
        const auto after = midi.getOrientation();
        expectRotation (after);

        // Compared exactly: the angle between an orientation and itself comes out a hair above
        // zero when its norm is a rounding short of one.
        const auto moved = after.w != before.w || after.x != before.x || after.y != before.y || after.z != before.z;

        if (! couldBeATrackersMessage (data, size) && (outcome.moved || outcome.recentre || moved))
            __builtin_trap();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    const auto before = f.tracker.getMessageCount();
    const auto datagramSize = (int) std::min<std::size_t> (size, 65000);

    f.raw.write ("127.0.0.1", f.port, data, datagramSize);

    // The socket keeps the order of what one sender sends: once the valid message that follows
    // has been taken, so has the datagram.
    f.sender.send (juce::OSCAddressPattern ("/fuzz/yaw"), (float) (f.sentinels++ % 360) - 180.0f);
    waitFor ([&] { return f.tracker.getMessageCount() != before; });

    // The same bytes to the opentrack input, then a datagram of its own.
    const auto openBefore = f.controls.getMessageCount (velnor::TrackerInput::opentrack);
    const auto droppedBefore = f.opentrack.getDroppedCount();
    f.raw.write ("127.0.0.1", f.opentrackPort, data, datagramSize);
    const double valid[6] { 0.0, 0.0, 0.0, (double) (f.sentinels % 360) - 180.0, 0.0, 0.0 };
    f.raw.write ("127.0.0.1", f.opentrackPort, valid, (int) sizeof (valid));
    waitFor ([&] { return f.controls.getMessageCount (velnor::TrackerInput::opentrack) + f.opentrack.getDroppedCount()
                          >= openBefore + droppedBefore + 2; });

    const auto tookTheBytes = f.controls.getMessageCount (velnor::TrackerInput::opentrack) - openBefore == 2;

    if (tookTheBytes && ! velnor::OpentrackPacket::read (data, (size_t) datagramSize).has_value())
        __builtin_trap();

    // As MIDI: the whole, then each run of bytes from one status byte to the next.
    takeMidi (f.midi, data, size);

    for (std::size_t start = 0; start < size;)
    {
        auto end = start + 1;
        while (end < size && (data[end] & 0x80) == 0)
            ++end;

        if (end < size && data[end] == 0xf7)
            ++end;

        takeMidi (f.midi, data + start, end - start);
        start = end;
    }

    f.controls.beginBlock (64, 48000.0);
    expectRotation (f.controls.getOrientation());
    return 0;
}
