#include "HeadTrackingControls.h"

#include <cmath>

namespace velnor
{

namespace
{
    /** Whether millisecond stamp a is later than b, across the counter's wrap. */
    bool isLater (std::uint32_t a, std::uint32_t b) noexcept
    {
        return (std::int32_t) (a - b) > 0;
    }
} // namespace

bool HeadTrackingControls::isEnabled() const noexcept
{
    return parameters.enabled != nullptr && parameters.enabled->load() >= 0.5f;
}

std::array<double, 3> HeadTrackingControls::readParameters() const noexcept
{
    const auto read = [] (const std::atomic<float>* value) { return value != nullptr ? (double) value->load() : 0.0; };
    return { read (parameters.yaw), read (parameters.pitch), read (parameters.roll) };
}

Rotation HeadTrackingControls::parametersOrientation() const noexcept
{
    const auto angles = readParameters();
    return Rotation::fromYawPitchRoll (angles[0], angles[1], angles[2]);
}

Rotation HeadTrackingControls::getOrientation() const noexcept
{
    return state == Following::parameters ? parametersOrientation() : head;
}

Rotation HeadTrackingControls::getRenderedOrientation() const noexcept
{
    if (! isEnabled())
        return {};

    return getFollowing() != Following::parameters ? published.read().orientation : parametersOrientation();
}

void HeadTrackingControls::setTrackerOrientation (TrackerInput input, const Rotation& orientation, std::uint32_t receivedAt) noexcept
{
    auto& slot = inputs[(size_t) input];
    slot.orientation.write (flips.apply (orientation), receivedAt);
    slot.count.fetch_add (1);
}

void HeadTrackingControls::requestRecentre() noexcept
{
    recentreRequests.fetch_add (1, std::memory_order_release);
}

std::optional<HeadTrackingControls::Newest> HeadTrackingControls::readNewest() const noexcept
{
    std::optional<Newest> newest;

    for (int i = 0; i < numTrackerInputs; ++i)
    {
        const auto reading = inputs[(size_t) i].orientation.read();

        if (reading.isWritten && (! newest.has_value() || isLater (reading.stamp, newest->reading.stamp)))
            newest = Newest { (TrackerInput) i, reading };
    }

    return newest;
}

std::optional<TrackerInput> HeadTrackingControls::getNewestInput() const noexcept
{
    if (const auto newest = readNewest())
        return newest->input;

    return std::nullopt;
}

std::optional<std::uint32_t> HeadTrackingControls::getLastMessageTime (TrackerInput input) const noexcept
{
    const auto reading = inputs[(size_t) input].orientation.read();
    return reading.isWritten ? std::optional<std::uint32_t> (reading.stamp) : std::nullopt;
}

bool HeadTrackingControls::isTrackerActive() const noexcept
{
    const auto newest = readNewest();
    return newest.has_value() && juce::Time::getMillisecondCounter() - newest->reading.stamp < trackerTimeoutMs;
}

bool HeadTrackingControls::isTrackerLost() const noexcept
{
    return readNewest().has_value() && ! isTrackerActive();
}

void HeadTrackingControls::beginBlock (int numSamples, double sampleRate) noexcept
{
    const auto blockSeconds = sampleRate > 0.0 ? juce::jmax (0, numSamples) / sampleRate : 0.0;
    const auto requests = recentreRequests.load (std::memory_order_acquire);
    const auto recentring = requests != recentresTaken;
    recentresTaken = requests;

    const auto newest = readNewest();
    const auto isActive = newest.has_value() && juce::Time::getMillisecondCounter() - newest->reading.stamp < trackerTimeoutMs;

    if (isActive)
    {
        follow (newest->reading.orientation, blockSeconds, recentring);
    }
    else
    {
        if (state == Following::tracker)
        {
            state = Following::holding;
            parametersAtLoss = readParameters();
        }

        if (heardAny && recentring)
        {
            centre = raw;
            head = {};
        }

        if (state == Following::holding)
        {
            // Automation playing back, or the user turning the head by hand, take over.
            const auto now = readParameters();

            for (size_t axis = 0; axis < 3; ++axis)
                if (std::abs (now[axis] - parametersAtLoss[axis]) > parametersTakeOverDegrees)
                    state = Following::parameters;
        }
    }

    published.write (state == Following::parameters ? parametersOrientation() : head, 0);
    publishedState.store (state);
}

void HeadTrackingControls::follow (const Rotation& orientation, double blockSeconds, bool recentring) noexcept
{
    raw = orientation;
    heardAny = true;

    if (recentring)
        centre = raw;

    auto target = centre.inverse() * raw;

    // The pull turns the centre about the vertical, which takes yaw alone off the head.
    if (const auto pull = (double) driftPull.load(); pull > 0.0 && blockSeconds > 0.0)
    {
        double yaw, pitch, roll;
        target.toYawPitchRoll (yaw, pitch, roll);
        const auto step = juce::jlimit (-pull * blockSeconds, pull * blockSeconds, yaw);
        const auto turn = Rotation::fromYawPitchRoll (step, 0.0, 0.0);
        centre = centre * turn;
        target = turn.inverse() * target;
    }

    const auto timeConstant = (double) smoothingMs.load() * 0.001;

    // A recentre lands at once; so does the first orientation after the parameters led.
    if (timeConstant <= 0.0 || recentring || state != Following::tracker)
        head = target;
    else
        head = head.towards (target, 1.0 - std::exp (-blockSeconds / timeConstant));

    state = Following::tracker;
}

} // namespace velnor
