#include "HeadTrackingSession.h"

#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"
#include "session/ConfigProperties.h"
#include "session/SharedApplicationState.h"

namespace velnor
{

namespace
{
    const char* const angleParameters[] = { ParameterIDs::headYaw, ParameterIDs::headPitch, ParameterIDs::headRoll };
}

HeadTrackingSession::HeadTrackingSession (ApvtsManager& parameters, juce::ValueTree config, HeadTrackingControls& trackingControls,
                                          HostMidiHeadTracker& hostMidiTracker, SharedApplicationState& sharedState)
    : apvtsManager (parameters),
      configState (std::move (config)),
      controls (trackingControls),
      hostMidi (hostMidiTracker),
      osc (trackingControls,
           [&sharedState] (int port) { return sharedState.claimHeadTrackerPort (port); },
           [&sharedState] (int port) { sharedState.releaseHeadTrackerPort (port); }),
      opentrack (trackingControls,
                 [&sharedState] (int port) { return sharedState.claimHeadTrackerPort (port); },
                 [&sharedState] (int port) { sharedState.releaseHeadTrackerPort (port); }),
      midiDevice (trackingControls)
{
    configState.addListener (this);
    update();
    startTimer (intervalMs);
}

HeadTrackingSession::~HeadTrackingSession()
{
    stopTimer();
    configState.removeListener (this);
}

juce::String HeadTrackingSession::describe (TrackerInput input)
{
    switch (input)
    {
        case TrackerInput::osc:        return "OSC";
        case TrackerInput::opentrack:  return "opentrack";
        case TrackerInput::hostMidi:   return "the host's MIDI";
        case TrackerInput::midiDevice: return "the MIDI device";
    }

    return {};
}

void HeadTrackingSession::recentre()
{
    controls.requestRecentre();
    midiDevice.zero();
}

bool HeadTrackingSession::isReceiving() const noexcept
{
    return apvtsManager.getBoolValue (ParameterIDs::headTracking) && controls.isTrackerActive();
}

std::optional<juce::uint32> HeadTrackingSession::getMessageAge (TrackerInput input) const noexcept
{
    if (const auto last = controls.getLastMessageTime (input))
        return juce::Time::getMillisecondCounter() - *last;

    return std::nullopt;
}

void HeadTrackingSession::update()
{
    applySettings();
    measureRates();
    followTracker();
}

void HeadTrackingSession::applySettings()
{
    const auto enabled = apvtsManager.getBoolValue (ParameterIDs::headTracking);
    const auto onTheNetwork = (bool) configState.getProperty (ConfigProperties::listenOnNetwork, false);
    const auto property = [this] (const juce::Identifier& name, const juce::var& fallback) { return configState.getProperty (name, fallback); };

    osc.listenOn (enabled ? (int) property (ConfigProperties::oscPort, OscHeadTracker::defaultPort) : 0, onTheNetwork);
    opentrack.listenOn (enabled ? (int) property (ConfigProperties::opentrackPort, OpentrackHeadTracker::defaultPort) : 0, onTheNetwork);
    midiDevice.choose (enabled ? property (ConfigProperties::midiDevice, {}).toString() : juce::String());

    const auto preset = juce::jlimit (0, 2, (int) property (ConfigProperties::oscPreset, 0));
    osc.getMessages().setPreset ((HeadTrackerMessages::Preset) preset, property (ConfigProperties::oscPrefix, {}).toString());

    const auto controllerMode = (int) property (ConfigProperties::midiControllers, 0) == 1 ? MidiTrackerMessages::ControllerMode::quaternion
                                                                                           : MidiTrackerMessages::ControllerMode::angles;
    const MidiTrackerMessages::RecentreTrigger trigger {
        (MidiTrackerMessages::RecentreTrigger::Kind) juce::jlimit (0, 2, (int) property (ConfigProperties::recentreMidiKind, 0)),
        juce::jlimit (0, 127, (int) property (ConfigProperties::recentreMidiNumber, 0))
    };

    for (auto* messages : { &hostMidi.getMessages(), &midiDevice.getMessages() })
    {
        messages->setControllerMode (controllerMode);
        messages->setRecentreTrigger (trigger);
    }

    controls.setFlips (property (ConfigProperties::flipYaw, false), property (ConfigProperties::flipPitch, false),
                       property (ConfigProperties::flipRoll, false));
    controls.setDriftPull (property (ConfigProperties::driftPull, 0.0));
    controls.setSmoothing (property (ConfigProperties::smoothing, 0.0));
}

void HeadTrackingSession::measureRates()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (now - lastSecondStart < 1000)
        return;

    for (size_t i = 0; i < (size_t) numTrackerInputs; ++i)
    {
        const auto count = controls.getMessageCount ((TrackerInput) i);
        messageRates[i] = (count - countsAtLastSecond[i]) * 1000.0 / juce::jmax (1u, now - lastSecondStart);
        countsAtLastSecond[i] = count;
    }

    lastSecondStart = now;
}

void HeadTrackingSession::followTracker()
{
    const auto following = apvtsManager.getBoolValue (ParameterIDs::headTracking)
                           && controls.getFollowing() == HeadTrackingControls::Following::tracker;

    if (following != isRecording)
    {
        for (const auto* id : angleParameters)
        {
            if (following)
                apvtsManager.beginGesture (id);
            else
                apvtsManager.endGesture (id);
        }

        isRecording = following;
    }

    if (! following)
        return;

    double angles[3];
    controls.getRenderedOrientation().toYawPitchRoll (angles[0], angles[1], angles[2]);

    for (int axis = 0; axis < 3; ++axis)
    {
        const auto step = std::abs (apvtsManager.getValue (angleParameters[axis]) - (float) angles[axis]);

        if (step <= 0.01f)
            continue;

        // Across the seam at ±180 degrees the value jumps by nearly 360 where the head moved a
        // little: a gesture of its own on each side, so that a host that interpolates the
        // automation it recorded does not sweep the long way round between the two points.
        if (step > 180.0f)
        {
            apvtsManager.endGesture (angleParameters[axis]);
            apvtsManager.beginGesture (angleParameters[axis]);
        }

        apvtsManager.setValue (angleParameters[axis], (float) angles[axis]);
    }
}

} // namespace velnor
