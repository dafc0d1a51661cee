#pragma once

#include "HeadTrackerMessages.h"
#include "OrientationReceiver.h"
#include "UdpListener.h"

#include <atomic>
#include <functional>

namespace velnor
{

/** Receives a head tracker's OSC messages on a UDP port and hands the head's orientation on at
    once, on the receiving thread (datagrams are read with OscPacketReader, not the framework's
    receiver, which would hand them to the message thread). Message thread for everything but
    the receiving. */
class OscHeadTracker final
{
public:
    using Status = UdpListener::Status;

    /** claimPort / releasePort keep instances of one process off each other's ports. */
    OscHeadTracker (OrientationReceiver& receiver, std::function<bool (int)> claimPort, std::function<void (int)> releasePort);

    /** Listens on the port (1 to 65535), on the loopback interface only or on every network
        interface; port 0 stops. */
    Status listenOn (int port, bool onTheNetwork = false) { return listener.listenOn (port, onTheNetwork); }

    Status getStatus() const noexcept { return listener.getStatus(); }
    int getPort() const noexcept { return listener.getPort(); }
    juce::String describeAddress() const { return listener.describeAddress(); }

    /** How many messages have moved the head so far; any thread. */
    juce::uint32 getMessageCount() const noexcept { return messageCount.load(); }

    HeadTrackerMessages& getMessages() noexcept { return messages; }

    static constexpr int defaultPort = 9000;
    static constexpr const char* loopbackAddress = UdpListener::loopbackAddress;

private:
    /** On the receiving thread: one datagram. */
    void take (const void* data, size_t size);

    OrientationReceiver& orientations;
    HeadTrackerMessages messages;
    std::atomic<juce::uint32> messageCount { 0 };
    UdpListener listener;  // last, so that its thread has stopped before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscHeadTracker)
};

} // namespace velnor
