#pragma once

#include "OrientationReceiver.h"
#include "UdpListener.h"

#include <atomic>
#include <functional>

namespace velnor
{

/** Receives the open head-tracking suite's "UDP over network" datagrams (OpentrackPacket) on a
    port and hands the head's orientation on at once, on the receiving thread. A datagram of
    another size, or with values that are not numbers, is dropped and counted. Message thread
    for everything but the receiving. */
class OpentrackHeadTracker final
{
public:
    using Status = UdpListener::Status;

    OpentrackHeadTracker (OrientationReceiver& receiver, std::function<bool (int)> claimPort, std::function<void (int)> releasePort);

    Status listenOn (int port, bool onTheNetwork = false) { return listener.listenOn (port, onTheNetwork); }
    Status getStatus() const noexcept { return listener.getStatus(); }
    int getPort() const noexcept { return listener.getPort(); }
    juce::String describeAddress() const { return listener.describeAddress(); }

    /** Datagrams dropped so far; any thread. */
    juce::uint32 getDroppedCount() const noexcept { return droppedCount.load(); }

    static constexpr int defaultPort = 4242;

private:
    void take (const void* data, size_t size);

    OrientationReceiver& orientations;
    std::atomic<juce::uint32> droppedCount { 0 };
    UdpListener listener;  // last, so that its thread has stopped before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpentrackHeadTracker)
};

} // namespace velnor
