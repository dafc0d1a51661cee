#pragma once

#include "HeadTrackingControls.h"
#include "input/HostMidiHeadTracker.h"
#include "input/MidiDeviceHeadTracker.h"
#include "input/OpentrackHeadTracker.h"
#include "input/OscHeadTracker.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

namespace velnor
{

class ApvtsManager;
class SharedApplicationState;

/** Keeps head tracking's inputs in step with the session, on the message thread: while "Head
    Tracking" is on it listens for OSC and opentrack on the session's ports and opens the MIDI
    device the session names; it hands the session's settings (addresses, flips, controllers,
    recentre trigger, drift pull, smoothing) to the inputs and the conditioning; it keeps each
    input's message rate; and it writes the head's orientation into "Head Yaw", "Head Pitch"
    and "Head Roll" a few dozen times a second while a tracker leads, so that hosts record the
    motion as automation (the renderer itself takes the inputs without the message thread). */
class HeadTrackingSession final : private juce::Timer, private juce::ValueTree::Listener
{
public:
    /** hostMidi: the plug-in's own MIDI input, read on the audio thread. */
    HeadTrackingSession (ApvtsManager& apvtsManager, juce::ValueTree configState, HeadTrackingControls& controls,
                         HostMidiHeadTracker& hostMidi, SharedApplicationState& sharedState);
    ~HeadTrackingSession() override;

    OscHeadTracker& getTracker() noexcept { return osc; }
    const OscHeadTracker& getTracker() const noexcept { return osc; }
    const OpentrackHeadTracker& getOpentrack() const noexcept { return opentrack; }
    const MidiDeviceHeadTracker& getMidiDevice() const noexcept { return midiDevice; }

    /** The tracker's present orientation becomes forward (and a MIDI device tracker is zeroed). */
    void recentre();

    /** Whether a tracker's messages are arriving now. */
    bool isReceiving() const noexcept;

    /** The input heard last, once one has been, and whether it has gone quiet. */
    std::optional<TrackerInput> getHeardInput() const noexcept { return controls.getNewestInput(); }
    bool isLost() const noexcept { return controls.isTrackerLost(); }

    /** An input's messages per second, over the last second. */
    double getMessageRate (TrackerInput input) const noexcept { return messageRates[(size_t) input]; }

    /** Milliseconds since the input's last message, once it has sent one. */
    std::optional<juce::uint32> getMessageAge (TrackerInput input) const noexcept;

    /** Brings the inputs, the settings and the parameters up to date now; the timer does it too. */
    void update();

    /** The input's name, for the user. */
    static juce::String describe (TrackerInput input);

    static constexpr int intervalMs = 33;

private:
    void timerCallback() override { update(); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { update(); }
    void applySettings();
    void measureRates();
    void followTracker();

    ApvtsManager& apvtsManager;
    juce::ValueTree configState;
    HeadTrackingControls& controls;
    HostMidiHeadTracker& hostMidi;
    OscHeadTracker osc;
    OpentrackHeadTracker opentrack;
    MidiDeviceHeadTracker midiDevice;

    bool isRecording = false;
    std::array<juce::uint32, numTrackerInputs> countsAtLastSecond {};
    std::array<double, numTrackerInputs> messageRates {};
    juce::uint32 lastSecondStart = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingSession)
};

} // namespace velnor
