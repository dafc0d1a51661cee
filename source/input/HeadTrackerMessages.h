#pragma once

#include "dsp/HeadOrientation.h"

#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <mutex>

namespace velnor
{

/** What a head tracker's OSC messages say of the head, by the addresses trackers and other
    spatial tools send (yaw to the left, pitch up, roll towards the right shoulder, as ours):

    - ".../ypr" yaw pitch roll in degrees; ".../yaw", ".../pitch" or ".../roll" alone;
    - ".../quaternions" or ".../quaternion" w x y z; ".../qw", ".../qx", ".../qy", ".../qz"
      one component each, taken once all four have come;
    - ".../recentre" or ".../recenter": the present orientation becomes forward;
    - ADM-OSC's listener, "/adm/lis/ypr" yaw pitch roll in degrees.

    Which prefix counts is the preset's: any (the default), one prefix the user names (for
    example "/SceneRotator"), or ADM-OSC's listener alone. Any other address, another number of
    arguments, arguments that are not numbers, and values that are not finite (or a quaternion
    of length 0) change nothing. A quaternion stays one: it is not taken apart into angles.

    Messages are taken, and the orientation read, on the thread that receives them; the preset
    may be set on any other. */
class HeadTrackerMessages
{
public:
    enum class Preset : int
    {
        anyPrefix,
        prefix,
        admListener
    };

    struct Outcome
    {
        bool moved = false;
        bool recentre = false;

        Outcome& operator|= (Outcome other) noexcept
        {
            moved = moved || other.moved;
            recentre = recentre || other.recentre;
            return *this;
        }
    };

    Outcome take (const juce::OSCMessage& message);

    /** Takes every message of a bundle, bundles within it included. */
    Outcome take (const juce::OSCBundle& bundle, int depth = 0);

    /** The head's orientation as the tracker says. */
    const Rotation& getOrientation() const noexcept { return orientation; }

    /** Any thread. prefix: for Preset::prefix, such as "/SceneRotator". */
    void setPreset (Preset preset, const juce::String& prefix);

    static constexpr int deepestBundle = 8;

private:
    /** The name a message's address gives under the preset; empty for one it does not take. */
    juce::String nameUnderPreset (const juce::String& address) const;
    void setAngles (double newYaw, double newPitch, double newRoll) noexcept;

    // The tracker's orientation, and the same as angles, which its single-axis messages change
    // one at a time, and the components of one on its way. The receiving thread's own.
    Rotation orientation;
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    std::array<double, 4> components { 1.0, 0.0, 0.0, 0.0 };
    std::array<bool, 4> componentsCome {};

    std::atomic<int> preset { (int) Preset::anyPrefix };
    mutable std::mutex prefixLock;  // never taken on the audio thread
    juce::String presetPrefix;
};

} // namespace velnor
