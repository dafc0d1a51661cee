#pragma once

#include "HeadTrackerMessages.h"
#include "OrientationReceiver.h"

#include <atomic>
#include <functional>

namespace velnor
{

/** Receives a head tracker's OSC messages on a UDP port and hands the head's orientation on at
    once, on the receiver's own thread, not the message thread. Datagrams are read with OscPacketReader, not the
    framework's receiver. Message thread for everything but the receiving. */
class OscHeadTracker final
{
public:
    /** claimPort / releasePort keep instances of one process off each other's ports (the
        operating system lets them share one, and only one of them would receive). */
    OscHeadTracker (OrientationReceiver& receiver, std::function<bool (int)> claimPort, std::function<void (int)> releasePort);
    ~OscHeadTracker();

    enum class Status
    {
        off,        // not listening
        listening,  // on the port
        portTaken   // another instance or program holds the port
    };

    /** Listens on the port (1 to 65535), on the loopback interface only or on every network
        interface; port 0 stops. Does nothing when already listening so. */
    Status listenOn (int port, bool onTheNetwork = false);

    Status getStatus() const noexcept { return status; }
    int getPort() const noexcept { return port; }

    /** Where it listens, for the user: "127.0.0.1:9000" or "all interfaces, port 9000". */
    juce::String describeAddress() const;

    /** How many messages have moved the head so far; any thread. */
    juce::uint32 getMessageCount() const noexcept { return messageCount.load(); }

    HeadTrackerMessages& getMessages() noexcept { return messages; }

    static constexpr int defaultPort = 9000;

    /** The address a tracker on this computer sends to. */
    static constexpr const char* loopbackAddress = "127.0.0.1";

private:
    class Receiver;

    /** On the receiving thread: one datagram. */
    void take (const void* data, size_t size);
    void moved();
    void stop();

    OrientationReceiver& orientations;
    const std::function<bool (int)> claimPort;
    const std::function<void (int)> releasePort;
    HeadTrackerMessages messages;
    std::unique_ptr<Receiver> receiver;
    Status status = Status::off;
    int port = 0;
    bool isOnTheNetwork = false;
    std::atomic<juce::uint32> messageCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscHeadTracker)
};

} // namespace velnor
