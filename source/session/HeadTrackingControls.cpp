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

void HeadTrackingControls::setTrackerOrientation (const Rotation& orientation, std::uint32_t receivedAt) noexcept
{
    tracker.write (orientation, receivedAt);
}

void HeadTrackingControls::recentre() noexcept
{
    centre.write (tracker.read().orientation, 0);
}

bool HeadTrackingControls::isTrackerActive() const noexcept
{
    const auto reading = tracker.read();
    return reading.isWritten && juce::Time::getMillisecondCounter() - reading.stamp < trackerTimeoutMs;
}

Rotation HeadTrackingControls::getTrackerOrientation() const noexcept
{
    return centre.read().orientation.inverse() * tracker.read().orientation;
}

} // namespace velnor
