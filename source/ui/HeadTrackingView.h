#pragma once

#include "session/HeadTrackingSession.h"
#include "session/PersonalSetSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velnor
{

/** A two-state switch drawn as a rounded track with a knob, in the panels' colours. */
class SwitchButton final : public juce::ToggleButton
{
public:
    using juce::ToggleButton::ToggleButton;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    struct Colours
    {
        static constexpr juce::uint32 trackOff = 0xffc3ccd6;
        static constexpr juce::uint32 trackOn = 0xff25b9cc;
        static constexpr juce::uint32 knob = 0xffffffff;
    };
};

/** What the overlay's panels share: their text buttons' colours, and a close button that hides
    the panel it belongs to. */
namespace PanelControls
{
    void styleButton (juce::TextButton& button);
    void setUpCloseButton (juce::ImageButton& button, juce::Component& panel);
}

/** The head-tracking panel, presented by the window's overlay: tracking on or off, the UDP port
    a head tracker sends to, whether one is being received (and how often), per-axis flips,
    recentring, the head's orientation as it is rendered, and the head-related set the direct
    sounds are heard through (the built-in one or the listener's own, chosen from a SOFA file).
    It paints on the overlay's light panel and keeps the about panel's size and type. */
class HeadTrackingView final : public juce::Component, private juce::Timer
{
public:
    /** renderedOrientation: the head's orientation as the renderer follows it now (forward
        while tracking is off). Message thread. */
    HeadTrackingView (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree configState,
                      HeadTrackingSession& session, PersonalSetSession& personalSets,
                      std::function<Rotation()> renderedOrientation);
    ~HeadTrackingView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Reads the session now; a timer does it ten times a second while the panel shows. */
    void refresh();

    /** The status line as it reads now: off, waiting, receiving (with the rate) or port taken. */
    juce::String getStatusText() const;

    /** The orientation line: yaw, pitch and roll in degrees. */
    juce::String getOrientationText() const;

    /** The head-related set's line: which set, its grid and rate, or what went wrong. */
    juce::String getSetText() const { return setText; }

    juce::TextEditor& getPortEditor() noexcept { return portEditor; }
    juce::Button& getFlipSwitch (int axis) noexcept { return flipSwitches[axis]; }
    juce::Button& getNetworkSwitch() noexcept { return networkSwitch; }
    juce::Button& getRecentreButton() noexcept { return recentreButton; }
    juce::Button& getTrackingSwitch() noexcept { return trackingSwitch; }
    juce::Button& getChooseSetButton() noexcept { return chooseSetButton; }
    juce::Button& getBuiltInSetButton() noexcept { return builtInSetButton; }

    static constexpr int designWidth = 585;
    static constexpr int designHeight = 427;

    struct Colours
    {
        static constexpr juce::uint32 title = 0xff222222;
        static constexpr juce::uint32 text = 0xff726a72;
        static constexpr juce::uint32 warning = 0xffc0504d;
        static constexpr juce::uint32 field = 0xfff6f8fa;
        static constexpr juce::uint32 fieldOutline = 0xffb5bfca;
    };

private:
    void timerCallback() override { refresh(); }
    void visibilityChanged() override;
    void commitPort();
    void showPort();
    void chooseSet();

    juce::ValueTree configState;
    HeadTrackingSession& session;
    PersonalSetSession& personalSets;
    const std::function<Rotation()> renderedOrientation;

    SwitchButton trackingSwitch;
    std::unique_ptr<juce::ButtonParameterAttachment> trackingAttachment;
    juce::TextEditor portEditor;
    SwitchButton networkSwitch;
    SwitchButton flipSwitches[3];
    juce::TextButton recentreButton { "Recentre" };
    juce::TextButton chooseSetButton { juce::String (juce::CharPointer_UTF8 ("Choose\xe2\x80\xa6")) };
    juce::TextButton builtInSetButton { "Built-in" };
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ImageButton closeButton { "Close" };
    juce::String statusText, orientationText, setText;
    bool statusIsWarning = false, setIsWarning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingView)
};

} // namespace velnor
