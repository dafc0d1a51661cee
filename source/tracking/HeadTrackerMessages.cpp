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

        yaw = wrapped (values[0]);
        pitch = juce::jlimit (-90.0, 90.0, values[1]);
        roll = wrapped (values[2]);
        return true;
    }

    if (name == "quaternions" || name == "quaternion")
    {
        double values[4];

        if (! readNumbers (message, values) || ! std::isfinite (values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3])
            || values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3] < 1.0e-12)
            return false;

        double newYaw, newPitch, newRoll;
        Rotation::fromQuaternion (values[0], values[1], values[2], values[3]).toYawPitchRoll (newYaw, newPitch, newRoll);
        yaw = newYaw;
        pitch = newPitch;
        roll = newRoll;
        return true;
    }

    std::atomic<double>* axis = name == "yaw" ? &yaw : name == "pitch" ? &pitch : name == "roll" ? &roll : nullptr;
    double value[1];

    if (axis == nullptr || ! readNumbers (message, value))
        return false;

    *axis = axis == &pitch ? juce::jlimit (-90.0, 90.0, value[0]) : wrapped (value[0]);
    return true;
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

Rotation HeadTrackerMessages::trackerOrientation() const noexcept
{
    const auto sign = [] (const std::atomic<bool>& flip) { return flip.load() ? -1.0 : 1.0; };
    return Rotation::fromYawPitchRoll (sign (flipYaw) * yaw.load(), sign (flipPitch) * pitch.load(), sign (flipRoll) * roll.load());
}

Rotation HeadTrackerMessages::getOrientation() const noexcept
{
    const auto centre = Rotation::fromQuaternion (centreW.load(), centreX.load(), centreY.load(), centreZ.load());
    return centre.inverse() * trackerOrientation();
}

void HeadTrackerMessages::setFlips (bool flipYawAxis, bool flipPitchAxis, bool flipRollAxis) noexcept
{
    flipYaw = flipYawAxis;
    flipPitch = flipPitchAxis;
    flipRoll = flipRollAxis;
}

void HeadTrackerMessages::recentre() noexcept
{
    const auto centre = trackerOrientation();
    centreW = centre.w;
    centreX = centre.x;
    centreY = centre.y;
    centreZ = centre.z;
}

} // namespace velnor
