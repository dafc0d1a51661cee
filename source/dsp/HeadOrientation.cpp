#include "HeadOrientation.h"

#include <algorithm>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double radians (double degrees) noexcept { return degrees * pi / 180.0; }
    constexpr double degrees (double radiansValue) noexcept { return radiansValue * 180.0 / pi; }

    Rotation aboutAxis (double ax, double ay, double az, double angleDegrees) noexcept
    {
        const auto half = 0.5 * radians (angleDegrees);
        const auto s = std::sin (half);
        return { std::cos (half), ax * s, ay * s, az * s };
    }
} // namespace

Direction Direction::fromAngles (double azimuthDegrees, double elevationDegrees) noexcept
{
    const auto az = radians (azimuthDegrees), el = radians (elevationDegrees);
    return { std::cos (el) * std::cos (az), std::cos (el) * std::sin (az), std::sin (el) };
}

double Direction::azimuth() const noexcept
{
    return degrees (std::atan2 (y, x));
}

double Direction::elevation() const noexcept
{
    return degrees (std::asin (std::clamp (z, -1.0, 1.0)));
}

Rotation Rotation::fromYawPitchRoll (double yawDegrees, double pitchDegrees, double rollDegrees) noexcept
{
    // Looking up turns the front towards +z: a negative rotation about the left (y) axis. A
    // tilt towards the right shoulder turns the top towards -y: a positive one about the front.
    return aboutAxis (0.0, 0.0, 1.0, yawDegrees) * aboutAxis (0.0, 1.0, 0.0, -pitchDegrees)
           * aboutAxis (1.0, 0.0, 0.0, rollDegrees);
}

Rotation Rotation::fromQuaternion (double w, double x, double y, double z) noexcept
{
    const auto norm = std::sqrt (w * w + x * x + y * y + z * z);

    if (! std::isfinite (norm) || norm < 1.0e-9)
        return {};

    return { w / norm, x / norm, y / norm, z / norm };
}

void Rotation::toYawPitchRoll (double& yawDegrees, double& pitchDegrees, double& rollDegrees) const noexcept
{
    // The rotation matrix's entries of a z-y-x (yaw, -pitch, roll) sequence.
    const auto r00 = 1.0 - 2.0 * (y * y + z * z);
    const auto r10 = 2.0 * (x * y + w * z);
    const auto r20 = 2.0 * (x * z - w * y);
    const auto r21 = 2.0 * (y * z + w * x);
    const auto r22 = 1.0 - 2.0 * (x * x + y * y);

    yawDegrees = degrees (std::atan2 (r10, r00));
    pitchDegrees = degrees (std::asin (std::clamp (r20, -1.0, 1.0)));
    rollDegrees = degrees (std::atan2 (r21, r22));
}

Rotation Rotation::operator* (const Rotation& o) const noexcept
{
    return { w * o.w - x * o.x - y * o.y - z * o.z,
             w * o.x + x * o.w + y * o.z - z * o.y,
             w * o.y - x * o.z + y * o.w + z * o.x,
             w * o.z + x * o.y - y * o.x + z * o.w };
}

Direction Rotation::seenFromHead (const Direction& v) const noexcept
{
    // The head's frame turned by this rotation: a room direction in it is the inverse
    // rotation of that direction, q* v q.
    const auto conjugate = inverse();
    const Rotation vector { 0.0, v.x, v.y, v.z };
    const auto rotated = conjugate * vector * *this;
    return { rotated.x, rotated.y, rotated.z };
}

Rotation Rotation::towards (const Rotation& target, double fraction) const noexcept
{
    auto dot = w * target.w + x * target.x + y * target.y + z * target.z;
    auto sign = 1.0;

    if (dot < 0.0)
    {
        dot = -dot;
        sign = -1.0;
    }

    if (dot > 0.9999995)
        return fromQuaternion (w + fraction * (sign * target.w - w), x + fraction * (sign * target.x - x),
                               y + fraction * (sign * target.y - y), z + fraction * (sign * target.z - z));

    const auto angle = std::acos (dot);
    const auto a = std::sin ((1.0 - fraction) * angle) / std::sin (angle);
    const auto b = sign * std::sin (fraction * angle) / std::sin (angle);
    return fromQuaternion (a * w + b * target.w, a * x + b * target.x, a * y + b * target.y, a * z + b * target.z);
}

double Rotation::degreesTo (const Rotation& other) const noexcept
{
    const auto dot = std::abs (w * other.w + x * other.x + y * other.y + z * other.z);
    return degrees (2.0 * std::acos (std::clamp (dot, 0.0, 1.0)));
}

} // namespace velnor
