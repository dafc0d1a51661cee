#include "UdpListener.h"

namespace velnor
{

/** A UDP socket bound to the port, read on a thread of its own. */
class UdpListener::Receiver final : private juce::Thread
{
public:
    Receiver (const juce::String& name, const std::function<void (const void*, size_t)>& takeDatagram,
              std::unique_ptr<juce::DatagramSocket> boundSocket)
        : juce::Thread (name), take (takeDatagram), socket (std::move (boundSocket))
    {
        startThread();
    }

    ~Receiver() override
    {
        signalThreadShouldExit();
        socket->shutdown();
        stopThread (4000);
    }

private:
    void run() override
    {
        // The largest datagram UDP carries.
        constexpr int largestDatagram = 65536;
        juce::HeapBlock<char> buffer (largestDatagram);

        while (! threadShouldExit())
        {
            if (socket->waitUntilReady (true, 100) <= 0)
                continue;

            const auto size = socket->read (buffer.get(), largestDatagram, false);

            if (size >= 0)
                take (buffer.get(), (size_t) size);
        }
    }

    const std::function<void (const void*, size_t)>& take;
    std::unique_ptr<juce::DatagramSocket> socket;
};

UdpListener::UdpListener (juce::String name, std::function<void (const void*, size_t)> takeDatagram,
                          std::function<bool (int)> claim, std::function<void (int)> release)
    : threadName (std::move (name)),
      take (std::move (takeDatagram)),
      claimPort (std::move (claim)),
      releasePort (std::move (release))
{
}

UdpListener::~UdpListener()
{
    stop();
}

UdpListener::Status UdpListener::listenOn (int newPort, bool onTheNetwork)
{
    if (newPort == port && onTheNetwork == isOnTheNetwork && status != Status::off)
        return status;

    stop();

    if (! juce::isPositiveAndBelow (newPort, 65536) || newPort == 0)
        return status;

    port = newPort;
    isOnTheNetwork = onTheNetwork;

    if (claimPort != nullptr && ! claimPort (port))
    {
        status = Status::portTaken;
        return status;
    }

    // Not shared: a port another program holds is taken, and the user is told. Only trackers
    // on this computer reach the loopback interface; anyone on the network could turn the head
    // once it listens on every interface, which the user chooses.
    auto socket = std::make_unique<juce::DatagramSocket> (false);
    socket->setEnablePortReuse (false);

    if (! socket->bindToPort (port, onTheNetwork ? juce::String() : juce::String (loopbackAddress)))
    {
        if (releasePort != nullptr)
            releasePort (port);

        status = Status::portTaken;
        return status;
    }

    receiver = std::make_unique<Receiver> (threadName, take, std::move (socket));
    status = Status::listening;
    return status;
}

juce::String UdpListener::describeAddress() const
{
    return isOnTheNetwork ? "all interfaces, port " + juce::String (port) : juce::String (loopbackAddress) + ":" + juce::String (port);
}

void UdpListener::stop()
{
    if (status == Status::listening)
    {
        receiver.reset();

        if (releasePort != nullptr)
            releasePort (port);
    }

    status = Status::off;
    port = 0;
}

} // namespace velnor
