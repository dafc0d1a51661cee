// libFuzzer target: any datagram sent to a head tracker's port, as a tracker or anything else on
// the network might send it. It goes through a real UDP socket on the loopback interface into
// the framework's OSC receiver and our handling of what it parses; a valid message follows each
// one, and once that has been taken, the orientation must still be a rotation.

#include "input/OscHeadTracker.h"
#include "session/HeadTrackingControls.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    struct Fixture
    {
        Fixture()
        {
            for (port = 48100; port < 48400; ++port)
                if (tracker.listenOn (port) == velnor::OscHeadTracker::Status::listening)
                    break;

            if (tracker.getStatus() != velnor::OscHeadTracker::Status::listening || ! sender.connect ("127.0.0.1", port))
                __builtin_trap();
        }

        std::atomic<float> enabled { 1.0f }, yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };
        velnor::HeadTrackingControls controls { { &enabled, &yaw, &pitch, &roll } };
        velnor::OscHeadTracker tracker { controls, nullptr, nullptr };
        juce::DatagramSocket raw;
        juce::OSCSender sender;
        int port = 0;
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    const auto before = f.tracker.getMessageCount();

    f.raw.write ("127.0.0.1", f.port, data, (int) std::min<std::size_t> (size, 65000));

    // The socket keeps the order of what one sender sends: once the valid message that follows
    // has been taken, so has the datagram.
    f.sender.send (juce::OSCAddressPattern ("/fuzz/yaw"), (float) (f.sentinels++ % 360) - 180.0f);

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (f.tracker.getMessageCount() == before && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::yield();

    const auto orientation = f.controls.getTrackerOrientation();
    const auto norm = orientation.w * orientation.w + orientation.x * orientation.x + orientation.y * orientation.y
                      + orientation.z * orientation.z;

    if (! std::isfinite (norm) || std::abs (norm - 1.0) > 1.0e-3)
        __builtin_trap();

    return 0;
}
