#pragma once

#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"
#include "support/TestUtilities.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <optional>

namespace velnor::test
{

/** Makes a bare X server (Xvfb without a window manager) ready for real top-level windows. */
void prepareDisplayForWindows();

/** A mouse event as the framework would deliver it to `component`, for calling its handlers
    directly: no window or display is involved. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys modifiers = {},
                                        std::optional<juce::Point<float>> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             downPosition.value_or (position), now, 1, downPosition.has_value());
}

/** Presses (and, unless `holdDown`, releases) the mouse at the component's centre. Buttons hide
    their handlers, so this goes through the component interface as the framework does. */
inline void clickCentre (juce::Component& component, juce::ModifierKeys modifiers = {}, bool holdDown = false)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (makeMouseEvent (component, centre, modifiers));

    if (!holdDown)
        component.mouseUp (makeMouseEvent (component, centre, modifiers));
}

inline juce::MouseWheelDetails makeWheel (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

/** The first direct child of the given type, or null. */
template <typename ComponentType> ComponentType* findChild (const juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* match = dynamic_cast<ComponentType*> (child))
            return match;

    return nullptr;
}

/** The first component of this name anywhere below `parent`, or null. */
template <typename ComponentType = juce::Component>
ComponentType* findDescendant (const juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            if (auto* match = dynamic_cast<ComponentType*> (child))
                return match;

        if (auto* match = findDescendant<ComponentType> (*child, name))
            return match;
    }

    return nullptr;
}

/** Counts what the host would be told about parameter edits. */
struct HostNotifications final : juce::AudioProcessorListener
{
    int changes = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;

    void reset() { changes = gestureBegins = gestureEnds = 0; }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

/** A real plug-in instance, for the views that read and write its state. */
class ProcessorTest : public ::testing::Test
{
protected:
    ApvtsManager& parameters() { return processor.getApvtsManager(); }
    juce::AudioProcessorValueTreeState& valueTreeState() { return parameters().getValueTreeState(); }
    juce::RangedAudioParameter& gainParameter() { return *valueTreeState().getParameter (ParameterIDs::masterGain); }

    void selectLayout (const juce::String& name) { parameters().setChoiceByText (ParameterIDs::channelConfig, name); }

    /** Lets the views' posted updates run. */
    static void settle() { runMessageLoop (20); }

    AudioPluginAudioProcessor processor;
};

/** The colour of one pixel of a component as it would appear on screen. */
inline juce::Colour pixelOf (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

inline bool coloursClose (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace velnor::test
