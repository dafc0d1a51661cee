#include "OscHeadTracker.h"

#include "OscPacketReader.h"

namespace velnor
{

/** A UDP socket bound to the port, read on a thread of its own. */
class OscHeadTracker::Receiver final : private juce::Thread
{
public:
    Receiver (OscHeadTracker& trackerToFeed, std::unique_ptr<juce::DatagramSocket> boundSocket)
        : juce::Thread ("Tarnwell head tracker"), tracker (trackerToFeed), socket (std::move (boundSocket))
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

            if (size > 0)
                tracker.take (buffer.get(), (size_t) size);
        }
    }

    OscHeadTracker& tracker;
    std::unique_ptr<juce::DatagramSocket> socket;
};

OscHeadTracker::OscHeadTracker (OrientationReceiver& orientationReceiver, std::function<bool (int)> claim,
                                std::function<void (int)> release)
    : orientations (orientationReceiver),
      claimPort (std::move (claim)),
      releasePort (std::move (release))
{
}

OscHeadTracker::~OscHeadTracker()
{
    stop();
}

OscHeadTracker::Status OscHeadTracker::listenOn (int newPort, bool onTheNetwork)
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

    receiver = std::make_unique<Receiver> (*this, std::move (socket));
    status = Status::listening;
    return status;
}

juce::String OscHeadTracker::describeAddress() const
{
    return isOnTheNetwork ? "all interfaces, port " + juce::String (port) : juce::String (loopbackAddress) + ":" + juce::String (port);
}

void OscHeadTracker::stop()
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

void OscHeadTracker::take (const void* data, size_t size)
{
    const auto packet = OscPacketReader::read (data, size);

    if (! packet.has_value())
        return;

    const auto movedTheHead = std::visit ([this] (const auto& element) { return messages.take (element); }, *packet);

    if (movedTheHead)
        moved();
}

void OscHeadTracker::moved()
{
    orientations.setTrackerOrientation (messages.getOrientation(), juce::Time::getMillisecondCounter());
    ++messageCount;
}

} // namespace velnor
