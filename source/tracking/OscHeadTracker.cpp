#include "OscHeadTracker.h"

namespace velnor
{

OscHeadTracker::OscHeadTracker (HeadTrackingControls& trackingControls, std::function<bool (int)> claim,
                                std::function<void (int)> release)
    : controls (trackingControls),
      claimPort (std::move (claim)),
      releasePort (std::move (release))
{
    receiver.addListener (this);
}

OscHeadTracker::~OscHeadTracker()
{
    stop();
    receiver.removeListener (this);
}

OscHeadTracker::Status OscHeadTracker::listenOn (int newPort)
{
    if (newPort == port && status != Status::off)
        return status;

    stop();

    if (! juce::isPositiveAndBelow (newPort, 65536) || newPort == 0)
        return status;

    port = newPort;

    if (claimPort != nullptr && ! claimPort (port))
    {
        status = Status::portTaken;
        return status;
    }

    if (! receiver.connect (port))
    {
        if (releasePort != nullptr)
            releasePort (port);

        status = Status::portTaken;
        return status;
    }

    status = Status::listening;
    return status;
}

void OscHeadTracker::stop()
{
    if (status == Status::listening)
    {
        receiver.disconnect();

        if (releasePort != nullptr)
            releasePort (port);
    }

    status = Status::off;
    port = 0;
}

void OscHeadTracker::oscMessageReceived (const juce::OSCMessage& message)
{
    if (messages.take (message))
        moved();
}

void OscHeadTracker::oscBundleReceived (const juce::OSCBundle& bundle)
{
    if (messages.take (bundle))
        moved();
}

void OscHeadTracker::moved()
{
    controls.setTrackerOrientation (messages.getOrientation(), juce::Time::getMillisecondCounter());
    ++messageCount;
}

} // namespace velnor
