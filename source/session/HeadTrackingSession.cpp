#include "HeadTrackingSession.h"

#include "session/ConfigProperties.h"
#include "session/SharedApplicationState.h"
#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"

namespace velnor
{

namespace
{
    const char* const angleParameters[] = { ParameterIDs::headYaw, ParameterIDs::headPitch, ParameterIDs::headRoll };
}

HeadTrackingSession::HeadTrackingSession (ApvtsManager& parameters, juce::ValueTree config, HeadTrackingControls& trackingControls,
                                          SharedApplicationState& sharedState)
    : apvtsManager (parameters),
      configState (std::move (config)),
      controls (trackingControls),
      tracker (trackingControls,
               [&sharedState] (int port) { return sharedState.claimHeadTrackerPort (port); },
               [&sharedState] (int port) { sharedState.releaseHeadTrackerPort (port); })
{
    configState.addListener (this);
    startTimer (intervalMs);
}

HeadTrackingSession::~HeadTrackingSession()
{
    stopTimer();
    configState.removeListener (this);
}

void HeadTrackingSession::recentre()
{
    controls.recentre();
}

void HeadTrackingSession::update()
{
    const auto enabled = apvtsManager.getBoolValue (ParameterIDs::headTracking);
    const auto port = (int) configState.getProperty (ConfigProperties::oscPort, OscHeadTracker::defaultPort);
    tracker.listenOn (enabled ? port : 0, configState.getProperty (ConfigProperties::listenOnNetwork, false));

    tracker.getMessages().setFlips (configState.getProperty (ConfigProperties::flipYaw, false),
                                    configState.getProperty (ConfigProperties::flipPitch, false),
                                    configState.getProperty (ConfigProperties::flipRoll, false));

    const auto now = juce::Time::getMillisecondCounter();

    if (now - lastSecondStart >= 1000)
    {
        const auto count = tracker.getMessageCount();
        messageRate = (count - countAtLastSecond) * 1000.0 / juce::jmax (1u, now - lastSecondStart);
        countAtLastSecond = count;
        lastSecondStart = now;
    }

    followTracker();
}

void HeadTrackingSession::followTracker()
{
    const auto following = apvtsManager.getBoolValue (ParameterIDs::headTracking) && controls.isTrackerActive();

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
    controls.getTrackerOrientation().toYawPitchRoll (angles[0], angles[1], angles[2]);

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
