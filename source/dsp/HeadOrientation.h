#pragma once

#include <cmath>

namespace velnor
{

/** A direction as a unit vector: x to the front, y to the listener's left, z up. Angles in
    degrees: azimuth counter-clockwise from the front, elevation upwards. */
struct Direction
{
    double x = 1.0, y = 0.0, z = 0.0;

    static Direction fromAngles (double azimuthDegrees, double elevationDegrees) noexcept;
    double azimuth() const noexcept;
    double elevation() const noexcept;
};

/** A rotation as a unit quaternion. */
struct Rotation
{
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

    /** The head's orientation in the room: yaw turns it to the left, pitch makes it look up,
        roll tilts it towards the right shoulder, in degrees, applied in that order. */
    static Rotation fromYawPitchRoll (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept;

    /** A tracker's quaternion; normalised, or none (forward) when it is not a rotation. */
    static Rotation fromQuaternion (double w, double x, double y, double z) noexcept;

    /** Yaw, pitch and roll in degrees, in the convention of fromYawPitchRoll. */
    void toYawPitchRoll (double& yawDegrees, double& pitchDegrees, double& rollDegrees) const noexcept;

    Rotation operator* (const Rotation& other) const noexcept;
    Rotation inverse() const noexcept { return { w, -x, -y, -z }; }

    /** Where a direction fixed in the room lies for a head of this orientation. */
    Direction seenFromHead (const Direction& roomDirection) const noexcept;

    /** The rotation taking this one towards `target` by `fraction` of the way, along the
        shorter arc. */
    Rotation towards (const Rotation& target, double fraction) const noexcept;

    /** The angle between two orientations, in degrees. */
    double degreesTo (const Rotation& other) const noexcept;

    bool isIdentity() const noexcept { return w == 1.0 && x == 0.0 && y == 0.0 && z == 0.0; }
};

} // namespace velnor
