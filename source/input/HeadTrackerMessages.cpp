#include "HeadTrackerMessages.h"

#include <algorithm>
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

void HeadTrackerMessages::setPreset (Preset newPreset, const juce::String& prefix)
{
    {
        const std::lock_guard<std::mutex> guard (prefixLock);
        presetPrefix = prefix.trim().trimCharactersAtEnd ("/");
    }

    preset = (int) newPreset;
}

juce::String HeadTrackerMessages::nameUnderPreset (const juce::String& address) const
{
    switch ((Preset) preset.load())
    {
        case Preset::admListener:
            return address == "/adm/lis/ypr" ? juce::String ("ypr") : juce::String();

        case Preset::prefix:
        {
            const std::lock_guard<std::mutex> guard (prefixLock);

            if (presetPrefix.isEmpty() || ! address.startsWith (presetPrefix + "/"))
                return {};

            const auto name = address.substring (presetPrefix.length() + 1);
            return name.containsChar ('/') ? juce::String() : name;
        }

        case Preset::anyPrefix:
        default:
            return address.fromLastOccurrenceOf ("/", false, false);
    }
}

HeadTrackerMessages::Outcome HeadTrackerMessages::take (const juce::OSCMessage& message)
{
    const auto name = nameUnderPreset (message.getAddressPattern().toString());

    if (name == "recentre" || name == "recenter")
        return { false, true };

    if (name == "ypr")
    {
        double values[3];

        if (! readNumbers (message, values))
            return {};

        setAngles (wrapped (values[0]), juce::jlimit (-90.0, 90.0, values[1]), wrapped (values[2]));
        return { true, false };
    }

    if (name == "quaternions" || name == "quaternion")
    {
        double values[4];

        if (! readNumbers (message, values))
            return {};

        const auto lengthSquared = values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3];

        if (! std::isfinite (lengthSquared) || lengthSquared < 1.0e-12)
            return {};

        orientation = Rotation::fromQuaternion (values[0], values[1], values[2], values[3]);
        orientation.toYawPitchRoll (yaw, pitch, roll);
        return { true, false };
    }

    const auto component = name == "qw" ? 0 : name == "qx" ? 1 : name == "qy" ? 2 : name == "qz" ? 3 : -1;

    if (component >= 0)
    {
        double value[1];

        if (! readNumbers (message, value))
            return {};

        components[(size_t) component] = value[0];
        componentsCome[(size_t) component] = true;

        // Taken once all four have come: one alone would turn the head somewhere it never was.
        if (! std::all_of (componentsCome.begin(), componentsCome.end(), [] (bool come) { return come; }))
            return {};

        componentsCome.fill (false);
        const auto lengthSquared = components[0] * components[0] + components[1] * components[1]
                                   + components[2] * components[2] + components[3] * components[3];

        if (lengthSquared < 1.0e-12)
            return {};

        orientation = Rotation::fromQuaternion (components[0], components[1], components[2], components[3]);
        orientation.toYawPitchRoll (yaw, pitch, roll);
        return { true, false };
    }

    const auto axis = name == "yaw" ? 0 : name == "pitch" ? 1 : name == "roll" ? 2 : -1;
    double value[1];

    if (axis < 0 || ! readNumbers (message, value))
        return {};

    if (axis == 0)
        setAngles (wrapped (value[0]), pitch, roll);
    else if (axis == 1)
        setAngles (yaw, juce::jlimit (-90.0, 90.0, value[0]), roll);
    else
        setAngles (yaw, pitch, wrapped (value[0]));

    return { true, false };
}

void HeadTrackerMessages::setAngles (double newYaw, double newPitch, double newRoll) noexcept
{
    yaw = newYaw;
    pitch = newPitch;
    roll = newRoll;
    orientation = Rotation::fromYawPitchRoll (yaw, pitch, roll);
}

HeadTrackerMessages::Outcome HeadTrackerMessages::take (const juce::OSCBundle& bundle, int depth)
{
    if (depth >= deepestBundle)
        return {};

    Outcome outcome;

    for (const auto& element : bundle)
    {
        if (element.isMessage())
            outcome |= take (element.getMessage());
        else if (element.isBundle())
            outcome |= take (element.getBundle(), depth + 1);
    }

    return outcome;
}

} // namespace velnor
