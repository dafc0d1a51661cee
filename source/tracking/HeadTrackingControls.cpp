#include "HeadTrackingControls.h"

namespace velnor
{

bool HeadTrackingControls::isEnabled() const noexcept
{
    return parameters.enabled != nullptr && parameters.enabled->load() >= 0.5f;
}

Rotation HeadTrackingControls::getOrientation() const noexcept
{
    if (isTrackerActive())
        return getTrackerOrientation();

    const auto read = [] (const std::atomic<float>* value) { return value != nullptr ? (double) value->load() : 0.0; };
    return Rotation::fromYawPitchRoll (read (parameters.yaw), read (parameters.pitch), read (parameters.roll));
}

void HeadTrackingControls::setTrackerOrientation (const Rotation& orientation, juce::uint32 receivedAt) noexcept
{
    trackerW = (float) orientation.w;
    trackerX = (float) orientation.x;
    trackerY = (float) orientation.y;
    trackerZ = (float) orientation.z;
    trackerReceivedAt = receivedAt;
    trackerEverReceived = true;
}

bool HeadTrackingControls::isTrackerActive() const noexcept
{
    return trackerEverReceived.load() && juce::Time::getMillisecondCounter() - trackerReceivedAt.load() < trackerTimeoutMs;
}

Rotation HeadTrackingControls::getTrackerOrientation() const noexcept
{
    return Rotation::fromQuaternion (trackerW.load(), trackerX.load(), trackerY.load(), trackerZ.load());
}

} // namespace velnor
