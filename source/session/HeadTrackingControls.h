#pragma once

#include "dsp/DirectSoundTracker.h"
#include "dsp/SharedOrientation.h"
#include "input/OrientationReceiver.h"

#include <atomic>

namespace velnor
{

/** The plug-in's head-tracking input: the host's parameters ("Head Tracking", "Head Yaw",
    "Head Pitch", "Head Roll"), or, while a head tracker's messages keep arriving, the
    tracker's orientation, which the network thread hands over here without the message thread.

    The tracker's orientation and the centre that recentring sets are each one value with one
    writer (the receiving thread, the message thread), read whole on any thread without waiting
    (SharedOrientation): the head is the tracker's orientation turned back by the centre. */
class HeadTrackingControls final : public HeadTrackingInput,
                                   public OrientationReceiver
{
public:
    struct Parameters
    {
        const std::atomic<float>* enabled = nullptr;
        const std::atomic<float>* yaw = nullptr;
        const std::atomic<float>* pitch = nullptr;
        const std::atomic<float>* roll = nullptr;
    };

    explicit HeadTrackingControls (const Parameters& hostParameters) : parameters (hostParameters) {}

    bool isEnabled() const noexcept override;
    Rotation getOrientation() const noexcept override;

    /** The receiving thread, and only it: the tracker's latest orientation, and when it came
        (Time::getMillisecondCounter). */
    void setTrackerOrientation (const Rotation& orientation, std::uint32_t receivedAt) noexcept override;

    /** The message thread, and only it: the tracker's present orientation becomes forward. */
    void recentre() noexcept;

    /** Whether the tracker's orientation is the one to follow: one arrived within the last
        half second. */
    bool isTrackerActive() const noexcept;

    /** The tracker's orientation as it was last set, recentred. */
    Rotation getTrackerOrientation() const noexcept;

    static constexpr juce::uint32 trackerTimeoutMs = 500;

private:
    const Parameters parameters;
    SharedOrientation tracker, centre;
};

} // namespace velnor
