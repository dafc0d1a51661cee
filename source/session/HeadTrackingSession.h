#pragma once

#include "HeadTrackingControls.h"
#include "input/OscHeadTracker.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velnor
{

class ApvtsManager;
class SharedApplicationState;

/** Keeps head tracking's OSC input in step with the session, on the message thread: it listens
    on the session's port while "Head Tracking" is on, applies the flips the session keeps, and
    writes a tracker's orientation into "Head Yaw", "Head Pitch" and "Head Roll" a few dozen
    times a second, so that hosts record the motion as automation (the renderer itself takes
    the tracker's orientation straight from the network thread). */
class HeadTrackingSession final : private juce::Timer, private juce::ValueTree::Listener
{
public:
    HeadTrackingSession (ApvtsManager& apvtsManager, juce::ValueTree configState, HeadTrackingControls& controls,
                         SharedApplicationState& sharedState);
    ~HeadTrackingSession() override;

    OscHeadTracker& getTracker() noexcept { return tracker; }
    const OscHeadTracker& getTracker() const noexcept { return tracker; }

    /** The tracker's present orientation becomes forward. */
    void recentre();

    /** Whether a tracker's messages are arriving on the port now. */
    bool isReceiving() const noexcept
    {
        return tracker.getStatus() == OscHeadTracker::Status::listening && controls.isTrackerActive();
    }

    /** Messages that moved the head per second, over the last second. */
    double getMessageRate() const noexcept { return messageRate; }

    /** Brings the listening and the parameters up to date now; the timer does it too. */
    void update();

    static constexpr int intervalMs = 33;

private:
    void timerCallback() override { update(); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { update(); }
    void followTracker();

    ApvtsManager& apvtsManager;
    juce::ValueTree configState;
    HeadTrackingControls& controls;
    OscHeadTracker tracker;

    bool isRecording = false;
    juce::uint32 countAtLastSecond = 0, lastSecondStart = 0;
    double messageRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingSession)
};

} // namespace velnor
