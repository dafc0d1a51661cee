#include "HeadTrackerMessages.h"

#include <cmath>

namespace velnor
{

namespace
{
    /** The numbers of a message, when it holds exactly `count` finite ones. */
    template <size_t count>
    bool readNumbers (const juce::OSCMessage& message, double (&values)[count])
    {
        if ((size_t) message.size() != count)
            return false;

        for (size_t i = 0; i < count; ++i)
        {
            const auto& argument = message[(int) i];

            if (argument.isFloat32())
                values[i] = argument.getFloat32();
            else if (argument.isInt32())
                values[i] = argument.getInt32();
            else
                return false;

            if (! std::isfinite (values[i]))
                return false;
        }

        return true;
    }

    /** An angle brought into [-180, 180). */
    double wrapped (double degrees)
    {
        return degrees - 360.0 * std::floor ((degrees + 180.0) / 360.0);
    }
} // namespace

bool HeadTrackerMessages::take (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    const auto name = address.fromLastOccurrenceOf ("/", false, false);

    if (name == "ypr")
    {
        double values[3];

        if (! readNumbers (message, values))
            return false;

        setAngles (wrapped (values[0]), juce::jlimit (-90.0, 90.0, values[1]), wrapped (values[2]));
        return true;
    }

    if (name == "quaternions" || name == "quaternion")
    {
        double values[4];

        if (! readNumbers (message, values) || ! std::isfinite (values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3])
            || values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3] < 1.0e-12)
            return false;

        orientation = Rotation::fromQuaternion (values[0], values[1], values[2], values[3]);
        orientation.toYawPitchRoll (yaw, pitch, roll);
        return true;
    }

    const auto axis = name == "yaw" ? 0 : name == "pitch" ? 1 : name == "roll" ? 2 : -1;
    double value[1];

    if (axis < 0 || ! readNumbers (message, value))
        return false;

    if (axis == 0)
        setAngles (wrapped (value[0]), pitch, roll);
    else if (axis == 1)
        setAngles (yaw, juce::jlimit (-90.0, 90.0, value[0]), roll);
    else
        setAngles (yaw, pitch, wrapped (value[0]));

    return true;
}

void HeadTrackerMessages::setAngles (double newYaw, double newPitch, double newRoll) noexcept
{
    yaw = newYaw;
    pitch = newPitch;
    roll = newRoll;
    orientation = Rotation::fromYawPitchRoll (yaw, pitch, roll);
}

bool HeadTrackerMessages::take (const juce::OSCBundle& bundle, int depth)
{
    if (depth >= deepestBundle)
        return false;

    bool moved = false;

    for (const auto& element : bundle)
    {
        if (element.isMessage())
            moved = take (element.getMessage()) || moved;
        else if (element.isBundle())
            moved = take (element.getBundle(), depth + 1) || moved;
    }

    return moved;
}

Rotation HeadTrackerMessages::getOrientation() const noexcept
{
    const auto flippedYaw = flipYaw.load(), flippedPitch = flipPitch.load(), flippedRoll = flipRoll.load();

    if (! (flippedYaw || flippedPitch || flippedRoll))
        return orientation;

    const auto sign = [] (bool flipped) { return flipped ? -1.0 : 1.0; };
    return Rotation::fromYawPitchRoll (sign (flippedYaw) * yaw, sign (flippedPitch) * pitch, sign (flippedRoll) * roll);
}

void HeadTrackerMessages::setFlips (bool flipYawAxis, bool flipPitchAxis, bool flipRollAxis) noexcept
{
    flipYaw = flipYawAxis;
    flipPitch = flipPitchAxis;
    flipRoll = flipRollAxis;
}

} // namespace velnor
