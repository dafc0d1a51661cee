#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velnor
{

/** A UDP port that a head tracker sends to, read on a thread of its own: each datagram is handed
    to `take` on that thread. It binds the loopback interface only, unless the user opened the
    inputs to the network: anyone who can reach the port could otherwise turn the head. Message
    thread for everything but the receiving. */
class UdpListener final
{
public:
    enum class Status
    {
        off,        // not listening
        listening,  // on the port
        portTaken   // another instance or program holds the port
    };

    /** claimPort / releasePort keep instances of one process off each other's ports (the
        operating system lets them share one, and only one of them would receive). */
    UdpListener (juce::String threadName, std::function<void (const void*, size_t)> take,
                 std::function<bool (int)> claimPort, std::function<void (int)> releasePort);
    ~UdpListener();

    /** Listens on the port (1 to 65535), on the loopback interface only or on every network
        interface; port 0 stops. Does nothing when already listening so. */
    Status listenOn (int port, bool onTheNetwork);

    Status getStatus() const noexcept { return status; }
    int getPort() const noexcept { return port; }

    /** Where it listens, for the user: "127.0.0.1:9000" or "all interfaces, port 9000". */
    juce::String describeAddress() const;

    /** The address a tracker on this computer sends to. */
    static constexpr const char* loopbackAddress = "127.0.0.1";

private:
    class Receiver;
    void stop();

    const juce::String threadName;
    const std::function<void (const void*, size_t)> take;
    const std::function<bool (int)> claimPort;
    const std::function<void (int)> releasePort;
    std::unique_ptr<Receiver> receiver;
    Status status = Status::off;
    int port = 0;
    bool isOnTheNetwork = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UdpListener)
};

} // namespace velnor
