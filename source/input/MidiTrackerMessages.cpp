#include "MidiTrackerMessages.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** A value of 14 bits in two's complement, upper half first, in steps of 2^-11. */
    double fixedPoint (const std::uint8_t* bytes) noexcept
    {
        auto value = (int) bytes[0] << 7 | (int) bytes[1];

        if (value >= 0x2000)
            value -= 0x4000;

        return value / 2048.0;
    }

    /** The rotation of a 3 x 3 matrix given row by row (taken as a rotation, however rounded). */
    Rotation fromMatrix (const double (&m)[9]) noexcept
    {
        const auto trace = m[0] + m[4] + m[8];

        if (trace > 0.0)
        {
            const auto s = 2.0 * std::sqrt (trace + 1.0);
            return Rotation::fromQuaternion (0.25 * s, (m[7] - m[5]) / s, (m[2] - m[6]) / s, (m[3] - m[1]) / s);
        }

        if (m[0] > m[4] && m[0] > m[8])
        {
            const auto s = 2.0 * std::sqrt (std::max (0.0, 1.0 + m[0] - m[4] - m[8]));
            return s > 0.0 ? Rotation::fromQuaternion ((m[7] - m[5]) / s, 0.25 * s, (m[1] + m[3]) / s, (m[2] + m[6]) / s) : Rotation {};
        }

        if (m[4] > m[8])
        {
            const auto s = 2.0 * std::sqrt (std::max (0.0, 1.0 + m[4] - m[0] - m[8]));
            return s > 0.0 ? Rotation::fromQuaternion ((m[2] - m[6]) / s, (m[1] + m[3]) / s, 0.25 * s, (m[5] + m[7]) / s) : Rotation {};
        }

        const auto s = 2.0 * std::sqrt (std::max (0.0, 1.0 + m[8] - m[0] - m[4]));
        return s > 0.0 ? Rotation::fromQuaternion ((m[3] - m[1]) / s, (m[2] + m[6]) / s, (m[5] + m[7]) / s, 0.25 * s) : Rotation {};
    }
} // namespace

MidiTrackerMessages::Outcome MidiTrackerMessages::take (const std::uint8_t* data, size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return {};

    // A VST 3 host may put the whole message, F0 and F7 too, into its data event, which the
    // framework then wraps in another pair (and its MIDI buffer may cut at the first F7).
    if (size >= 3 && data[0] == 0xf0 && data[1] == 0xf0)
        return takeSystemExclusive (data + 1, size >= 4 && data[size - 2] == 0xf7 && data[size - 1] == 0xf7 ? size - 2 : size - 1);

    if (data[0] == 0xf0)
        return takeSystemExclusive (data, size);

    const auto status = data[0] & 0xf0;
    const auto trigger = recentreTrigger.load();
    const auto triggerKind = (RecentreTrigger::Kind) (trigger / 256);
    const auto triggerNumber = trigger % 256;

    if (status == 0x90 && size >= 3 && data[2] > 0)
        return { false, triggerKind == RecentreTrigger::Kind::note && data[1] == triggerNumber };

    if (status != 0xb0 || size < 3 || data[1] > 127 || data[2] > 127)
        return {};

    if (triggerKind == RecentreTrigger::Kind::controller && data[1] == triggerNumber)
    {
        // The moment the controller is pressed, not while it is held.
        const auto held = data[2] >= 64;
        const auto pressed = held && ! recentreControllerHeld;
        recentreControllerHeld = held;
        return { false, pressed };
    }

    return takeController (data[1], data[2]);
}

MidiTrackerMessages::Outcome MidiTrackerMessages::takeSystemExclusive (const std::uint8_t* data, size_t size) noexcept
{
    // F0, the maker's three bytes, 0x40 (orientation), the format, the values, F7.
    constexpr size_t header = 6;

    if (size < header + 1 || data[1] != 0x00 || data[2] != 0x21 || data[3] != 0x42 || data[4] != 0x40 || data[size - 1] != 0xf7)
        return {};

    for (size_t i = 1; i + 1 < size; ++i)
        if (data[i] > 0x7f)
            return {};

    const auto* values = data + header;
    const auto numValues = (size - header - 1) / 2;

    switch (data[5])
    {
        case 0:
            if (size != header + 1 + 6)
                return {};

            orientation = Rotation::fromYawPitchRoll (fixedPoint (values) * 180.0 / pi,
                                                      std::clamp (fixedPoint (values + 2) * 180.0 / pi, -90.0, 90.0),
                                                      fixedPoint (values + 4) * 180.0 / pi);
            return { true, false };

        case 1:
        {
            if (size != header + 1 + 8)
                return {};

            const auto next = Rotation::fromQuaternion (fixedPoint (values), fixedPoint (values + 2), fixedPoint (values + 4), fixedPoint (values + 6));

            if (next.isIdentity() && ! (fixedPoint (values) > 0.0))
                return {};  // not a rotation

            orientation = next;
            return { true, false };
        }

        case 2:
        {
            if (size != header + 1 + 18 || numValues != 9)
                return {};

            double matrix[9];
            for (int i = 0; i < 9; ++i)
                matrix[i] = fixedPoint (values + 2 * i);

            orientation = fromMatrix (matrix);
            return { true, false };
        }

        default:
            return {};
    }
}

MidiTrackerMessages::Outcome MidiTrackerMessages::takeController (int controller, int value) noexcept
{
    const auto isUpper = controller >= firstUpperController && controller < firstUpperController + numControllers;
    const auto isLower = controller >= firstLowerController && controller < firstLowerController + numControllers;

    if (! (isUpper || isLower))
        return {};

    const auto index = (size_t) (controller - (isUpper ? firstUpperController : firstLowerController));
    auto& half = isUpper ? upper[index] : lower[index];
    half.bits = value;
    half.fresh = true;

    // A value is whole once both halves have come since it was last taken.
    if (! (upper[index].fresh && lower[index].fresh))
        return {};

    upper[index].fresh = lower[index].fresh = false;
    const auto fraction = (double) (upper[index].bits << 7 | lower[index].bits) / 16384.0;

    if ((ControllerMode) controllerMode.load() == ControllerMode::quaternion)
    {
        quaternion[index] = -1.0 + 2.0 * fraction;
        quaternionFresh[index] = true;

        if (! std::all_of (quaternionFresh.begin(), quaternionFresh.end(), [] (bool fresh) { return fresh; }))
            return {};

        quaternionFresh.fill (false);
        const auto next = Rotation::fromQuaternion (quaternion[0], quaternion[1], quaternion[2], quaternion[3]);

        if (next.isIdentity() && ! (quaternion[0] > 0.0))
            return {};

        orientation = next;
        return { true, false };
    }

    if (index > 2)
        return {};

    angles[index] = -180.0 + 360.0 * fraction;
    orientation = Rotation::fromYawPitchRoll (angles[0], std::clamp (angles[1], -90.0, 90.0), angles[2]);
    return { true, false };
}

} // namespace velnor
