#pragma once

#include "dsp/DirectSoundTracker.h"
#include "dsp/SharedOrientation.h"
#include "input/OrientationReceiver.h"
#include "input/TrackerFlips.h"

#include <array>
#include <atomic>
#include <optional>

namespace velnor
{

/** The plug-in's head-tracking input: the host's parameters ("Head Tracking", "Head Yaw",
    "Head Pitch", "Head Roll"), or the head trackers' orientation, conditioned.

    Every tracker input hands its orientation over on its own thread into a slot of its own
    (SharedOrientation: one writer, read whole without waiting). Before each block the audio
    thread takes the newest of them and conditions it: recentring (the orientation at that
    moment becomes forward), an optional slow pull of yaw back towards the centre, and optional
    smoothing. When no input has spoken for half a second the tracker is lost: the head holds
    where it was until messages return, or until the host's parameters move away from where
    they stood, which then lead again. Recentring, the pull and the smoothing are the audio
    thread's alone, so nothing they keep needs sharing but what they publish. */
class HeadTrackingControls final : public HeadTrackingInput,
                                   public OrientationReceiver
{
public:
    struct Parameters
    {
        const std::atomic<float>* enabled = nullptr;
        const std::atomic<float>* yaw = nullptr;
        const std::atomic<float>* pitch = nullptr;
        const std::atomic<float>* roll = nullptr;
    };

    explicit HeadTrackingControls (const Parameters& hostParameters) : parameters (hostParameters) {}

    /** Audio thread, before the block's orientation is read: takes in what the inputs said. */
    void beginBlock (int numSamples, double sampleRate) noexcept;

    // What the renderer reads, on the audio thread.
    bool isEnabled() const noexcept override;
    Rotation getOrientation() const noexcept override;

    // Each input on its own thread.
    void setTrackerOrientation (TrackerInput input, const Rotation& orientation, std::uint32_t receivedAt) noexcept override;
    void requestRecentre() noexcept override;

    // Any thread.
    void setFlips (bool yaw, bool pitch, bool roll) noexcept { flips.set (yaw, pitch, roll); }
    void setDriftPull (double degreesPerSecond) noexcept { driftPull = (float) juce::jmax (0.0, degreesPerSecond); }
    void setSmoothing (double milliseconds) noexcept { smoothingMs = (float) juce::jmax (0.0, milliseconds); }

    /** The head as the renderer last followed it, for the editor and the automation; forward
        while tracking is off. Any thread. */
    Rotation getRenderedOrientation() const noexcept;

    enum class Following : int
    {
        parameters,  // the host's parameters lead
        tracker,     // a tracker's messages keep coming
        holding      // a tracker is lost; the head stays where it left it
    };

    /** What the renderer followed in the last block. Any thread. */
    Following getFollowing() const noexcept { return publishedState.load(); }

    /** The input whose message came last, once any has. Any thread. */
    std::optional<TrackerInput> getNewestInput() const noexcept;

    /** When the input's last message came (Time::getMillisecondCounter), once one has. */
    std::optional<std::uint32_t> getLastMessageTime (TrackerInput input) const noexcept;

    /** How many orientations the input has handed over. Any thread. */
    std::uint32_t getMessageCount (TrackerInput input) const noexcept { return inputs[(size_t) input].count.load(); }

    /** A message came within the last half second. */
    bool isTrackerActive() const noexcept;

    /** A tracker spoke once and has been silent for half a second since. */
    bool isTrackerLost() const noexcept;

    static constexpr std::uint32_t trackerTimeoutMs = 500;

    /** The smoothing's time constants (ms) the editor offers; 0 is off. */
    static constexpr std::array<double, 5> smoothingChoices { 0.0, 5.0, 10.0, 20.0, 50.0 };

    /** The drift pull's rates (degrees per second) the editor offers; 0 is off. */
    static constexpr std::array<double, 5> driftPullChoices { 0.0, 0.5, 1.0, 2.0, 5.0 };

    /** How far (degrees) the host's parameters move from where they stood when a tracker was
        lost before they take the head back. */
    static constexpr double parametersTakeOverDegrees = 0.5;

private:

    struct Newest
    {
        TrackerInput input;
        SharedOrientation::Reading reading;
    };

    std::optional<Newest> readNewest() const noexcept;
    std::array<double, 3> readParameters() const noexcept;
    Rotation parametersOrientation() const noexcept;
    void follow (const Rotation& raw, double blockSeconds, bool recentring) noexcept;

    struct InputSlot
    {
        SharedOrientation orientation;
        std::atomic<std::uint32_t> count { 0 };
    };

    const Parameters parameters;
    std::array<InputSlot, numTrackerInputs> inputs;
    TrackerFlips flips;
    std::atomic<float> driftPull { 0.0f }, smoothingMs { 0.0f };
    std::atomic<std::uint32_t> recentreRequests { 0 };

    // The audio thread's own.
    Following state = Following::parameters;
    Rotation raw, centre, head;
    std::array<double, 3> parametersAtLoss {};
    std::uint32_t recentresTaken = 0;
    bool heardAny = false;

    // What the audio thread last made, for the other threads.
    SharedOrientation published;
    std::atomic<Following> publishedState { Following::parameters };
};

} // namespace velnor
