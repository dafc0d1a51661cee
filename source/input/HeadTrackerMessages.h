#pragma once

#include "dsp/HeadOrientation.h"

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
    that are not finite (or a quaternion of length 0) change nothing. A quaternion stays one:
    it is not taken apart into angles, which lose yaw and roll where the head looks straight up
    or down. Per-axis flips serve trackers of another convention (they act on the angles).

    Messages are taken, and the orientation read, on the thread that receives them; the flips
    may be set on any other. */
class HeadTrackerMessages
{
public:
    /** Takes one message; true when it moved the head. */
    bool take (const juce::OSCMessage& message);

    /** Takes every message of a bundle, bundles within it included; true when any moved the head. */
    bool take (const juce::OSCBundle& bundle, int depth = 0);

    /** The head's orientation as the tracker says, flipped. */
    Rotation getOrientation() const noexcept;

    /** Any thread. */
    void setFlips (bool yaw, bool pitch, bool roll) noexcept;

    static constexpr int deepestBundle = 8;

private:
    void setAngles (double newYaw, double newPitch, double newRoll) noexcept;

    // The tracker's orientation, and the same as angles, which its single-axis messages change
    // one at a time. The receiving thread's own.
    Rotation orientation;
    double yaw = 0.0, pitch = 0.0, roll = 0.0;

    std::atomic<bool> flipYaw { false }, flipPitch { false }, flipRoll { false };
};

} // namespace velnor
