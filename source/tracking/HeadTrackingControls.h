#pragma once

#include "DirectSoundTracker.h"

#include <atomic>

namespace velnor
{

/** The plug-in's head-tracking input: the host's parameters ("Head Tracking", "Head Yaw",
    "Head Pitch", "Head Roll"), or, while a head tracker's messages keep arriving, the
    tracker's orientation, which the network thread hands over here without the message thread.
    Every field is an atomic: written on any thread, read on the audio thread without waiting.
    The tracker's quaternion is four of them; a read that meets a write half done gets a blend
    of two orientations a few milliseconds apart, normalised, which the renderer's glide hides. */
class HeadTrackingControls final : public HeadTrackingInput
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

    /** The tracker's latest orientation, and when it came (Time::getMillisecondCounter). */
    void setTrackerOrientation (const Rotation& orientation, juce::uint32 receivedAt) noexcept;

    /** Whether the tracker's orientation is the one to follow: one arrived within the last
        half second. */
    bool isTrackerActive() const noexcept;

    /** The tracker's orientation as it was last set. */
    Rotation getTrackerOrientation() const noexcept;

    static constexpr juce::uint32 trackerTimeoutMs = 500;

private:
    const Parameters parameters;
    std::atomic<float> trackerW { 1.0f }, trackerX { 0.0f }, trackerY { 0.0f }, trackerZ { 0.0f };
    std::atomic<juce::uint32> trackerReceivedAt { 0 };
    std::atomic<bool> trackerEverReceived { false };
};

} // namespace velnor
