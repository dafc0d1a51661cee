#pragma once

#include "session/HeadTrackingSession.h"
#include "session/PersonalSetSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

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

/** The head-tracking panel, presented by the window's overlay, on two pages. "Head": tracking
    on or off, what is heard (which input, how often, how long ago, or that the tracker is
    lost), per-axis flips, the drift pull and the smoothing, recentring, the head's orientation
    as it is rendered, and the head-related set the direct sounds are heard through. "Inputs":
    the OSC port and which addresses count, the opentrack port, whether both listen on the
    network, the MIDI device opened directly, what 14-bit controllers carry and which MIDI
    message recentres. It paints on the overlay's light panel and keeps the about panel's size
    and type. */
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

    enum class Page
    {
        head,
        inputs
    };

    void showPage (Page page);
    Page getPage() const noexcept { return page; }

    /** Reads the session now; a timer does it ten times a second while the panel shows. */
    void refresh();

    /** The status line as it reads now: off, listening, what is heard, lost, or a port taken. */
    juce::String getStatusText() const { return statusText; }

    /** The orientation line: yaw, pitch and roll in degrees. */
    juce::String getOrientationText() const { return orientationText; }

    /** The head-related set's line: which set, its grid and rate, or what went wrong. */
    juce::String getSetText() const { return setText; }

    /** The inputs page's lines: where each input listens, and the MIDI device's state. */
    juce::String getListeningText() const { return listeningText; }
    juce::String getMidiDeviceText() const { return midiDeviceText; }

    juce::TextEditor& getPortEditor() noexcept { return portEditor; }
    juce::TextEditor& getOpentrackPortEditor() noexcept { return opentrackPortEditor; }
    juce::TextEditor& getPrefixEditor() noexcept { return prefixEditor; }
    juce::TextEditor& getRecentreNumberEditor() noexcept { return recentreNumberEditor; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::ComboBox& getMidiDeviceBox() noexcept { return midiDeviceBox; }
    juce::ComboBox& getControllerBox() noexcept { return controllerBox; }
    juce::ComboBox& getRecentreTriggerBox() noexcept { return recentreTriggerBox; }
    juce::ComboBox& getDriftPullBox() noexcept { return driftPullBox; }
    juce::ComboBox& getSmoothingBox() noexcept { return smoothingBox; }
    juce::Button& getFlipSwitch (int axis) noexcept { return flipSwitches[axis]; }
    juce::Button& getNetworkSwitch() noexcept { return networkSwitch; }
    juce::Button& getRecentreButton() noexcept { return recentreButton; }
    juce::Button& getTrackingSwitch() noexcept { return trackingSwitch; }
    juce::Button& getChooseSetButton() noexcept { return chooseSetButton; }
    juce::Button& getBuiltInSetButton() noexcept { return builtInSetButton; }
    juce::Button& getPageButton (Page which) noexcept { return which == Page::head ? headPageButton : inputsPageButton; }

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
    /** A text field bound to a property of the session: committed on return or when focus
        leaves, if `accept` takes it; escape, or what it refuses, shows the property again. */
    struct Field
    {
        juce::TextEditor* editor;
        const juce::Identifier* property;
        juce::var fallback;
        std::function<bool (const juce::String&)> accept;
    };

    /** The stock drop-down with the panel's type, sized to the box, and its light colours. */
    class ChoiceLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        ChoiceLookAndFeel();
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        juce::Font getPopupMenuFont() override { return juce::Font (menuFontHeight); }
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

        float menuFontHeight = 15.0f;
    };

    void timerCallback() override { refresh(); }
    void visibilityChanged() override;
    void setUpField (const Field& field);
    void commit (const Field& field);
    void show (const Field& field);
    void setUpChoice (juce::ComboBox& box, const juce::String& title, const juce::StringArray& items);
    void showSettings();
    void fillMidiDevices();
    void chooseSet();
    juce::String describeHeard() const;
    juce::String describeListening() const;
    juce::String describeMidiDevice() const;

    juce::ValueTree configState;
    HeadTrackingSession& session;
    PersonalSetSession& personalSets;
    const std::function<Rotation()> renderedOrientation;
    Page page = Page::head;
    ChoiceLookAndFeel choiceLookAndFeel;  // before the boxes that draw with it

    juce::TextButton headPageButton { "Head" }, inputsPageButton { "Inputs" };
    SwitchButton trackingSwitch;
    std::unique_ptr<juce::ButtonParameterAttachment> trackingAttachment;
    SwitchButton flipSwitches[3];
    juce::ComboBox driftPullBox, smoothingBox;
    juce::TextButton recentreButton { "Recentre" };
    juce::TextButton chooseSetButton { juce::String (juce::CharPointer_UTF8 ("Choose\xe2\x80\xa6")) };
    juce::TextButton builtInSetButton { "Built-in" };

    juce::TextEditor portEditor, prefixEditor, opentrackPortEditor, recentreNumberEditor;
    juce::ComboBox presetBox, midiDeviceBox, controllerBox, recentreTriggerBox;
    SwitchButton networkSwitch;
    std::vector<Field> fields;
    juce::StringArray midiDeviceNames;

    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::ImageButton closeButton { "Close" };
    juce::String statusText, orientationText, setText, listeningText, midiDeviceText;
    bool statusIsWarning = false, setIsWarning = false, midiDeviceIsWarning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingView)
};

} // namespace velnor
