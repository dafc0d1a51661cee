#pragma once

#include "dsp/HeadOrientation.h"

#include <atomic>

namespace velnor
{

/** Per-axis flips for trackers whose axes run the other way than ours (yaw to the left, pitch up,
    roll towards the right shoulder). Set on any thread, read by each input on its own. A flip
    acts on the orientation's angles; with none set, the orientation passes as it is (a
    quaternion is not taken apart into angles, which lose yaw and roll at pitch ±90°). */
class TrackerFlips
{
public:
    void set (bool yaw, bool pitch, bool roll) noexcept
    {
        flipYaw = yaw;
        flipPitch = pitch;
        flipRoll = roll;
    }

    Rotation apply (const Rotation& orientation) const noexcept
    {
        const auto yawFlipped = flipYaw.load(), pitchFlipped = flipPitch.load(), rollFlipped = flipRoll.load();

        if (! (yawFlipped || pitchFlipped || rollFlipped))
            return orientation;

        double yaw, pitch, roll;
        orientation.toYawPitchRoll (yaw, pitch, roll);
        return Rotation::fromYawPitchRoll (yawFlipped ? -yaw : yaw, pitchFlipped ? -pitch : pitch, rollFlipped ? -roll : roll);
    }

private:
    std::atomic<bool> flipYaw { false }, flipPitch { false }, flipRoll { false };
};

} // namespace velnor
