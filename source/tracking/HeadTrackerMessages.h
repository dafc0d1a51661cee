#pragma once

#include "HeadOrientation.h"

#include <juce_osc/juce_osc.h>

#include <atomic>

namespace velnor
{

/** What a head tracker's OSC messages say of the head. Trackers send, whatever the prefix of
    their addresses:

    - ".../ypr" yaw pitch roll, in degrees;
    - ".../quaternions" w x y z;
    - ".../yaw", ".../pitch" or ".../roll" alone, in degrees.

    Any other address, another number of arguments, arguments that are not numbers, and values
    that are not finite (or a quaternion of length 0) change nothing. Per-axis flips serve
    trackers of another convention; recentring makes the present orientation forward. Messages
    are taken on the network thread; flips and recentring may be set on any other. */
class HeadTrackerMessages
{
public:
    /** Takes one message; true when it moved the head. */
    bool take (const juce::OSCMessage& message);

    /** Takes every message of a bundle, bundles within it included; true when any moved the head. */
    bool take (const juce::OSCBundle& bundle, int depth = 0);

    /** The head's orientation as the tracker says, flipped and recentred. */
    Rotation getOrientation() const noexcept;

    void setFlips (bool yaw, bool pitch, bool roll) noexcept;
    void recentre() noexcept;

    static constexpr int deepestBundle = 8;

private:
    Rotation trackerOrientation() const noexcept;

    // The tracker's own angles: its single-axis messages change one at a time.
    std::atomic<double> yaw { 0.0 }, pitch { 0.0 }, roll { 0.0 };
    std::atomic<bool> flipYaw { false }, flipPitch { false }, flipRoll { false };

    // What recentring found; the orientation is turned back by it.
    std::atomic<double> centreW { 1.0 }, centreX { 0.0 }, centreY { 0.0 }, centreZ { 0.0 };
};

} // namespace velnor
