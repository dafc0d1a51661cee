#include "HeadTrackingView.h"

#include "EmbeddedImages.h"
#include "parameters/ParameterIDs.h"
#include "session/ConfigProperties.h"

#include <UiImages.h>

namespace velnor
{

namespace design
{
    // Design pixels of the panel, the about panel's grid: 40 pixels of margin.
    using Area = juce::Rectangle<float>;
    const Area titleArea{40.0f, 30.0f, 250.0f, 36.0f};
    const Area headPageArea{300.0f, 32.0f, 90.0f, 30.0f};
    const Area inputsPageArea{396.0f, 32.0f, 90.0f, 30.0f};
    const Area closeButtonArea{516.0f, 27.0f, 32.0f, 32.0f};

    // The head page.
    const Area trackingLabelArea{40.0f, 88.0f, 360.0f, 30.0f};
    const Area trackingSwitchArea{486.0f, 90.0f, 56.0f, 28.0f};
    const Area statusArea{40.0f, 126.0f, 502.0f, 26.0f};
    const Area flipLabelArea{40.0f, 166.0f, 140.0f, 30.0f};
    const Area driftLabelArea{40.0f, 212.0f, 100.0f, 30.0f};
    const Area driftBoxArea{150.0f, 211.0f, 120.0f, 32.0f};
    const Area smoothingLabelArea{300.0f, 212.0f, 112.0f, 30.0f};
    const Area smoothingBoxArea{422.0f, 211.0f, 120.0f, 32.0f};
    const Area orientationArea{40.0f, 262.0f, 370.0f, 30.0f};
    const Area recentreArea{432.0f, 260.0f, 110.0f, 32.0f};
    const Area hintArea{40.0f, 300.0f, 502.0f, 40.0f};
    const Area setLabelArea{40.0f, 352.0f, 250.0f, 30.0f};
    const Area builtInSetArea{312.0f, 350.0f, 110.0f, 32.0f};
    const Area chooseSetArea{432.0f, 350.0f, 110.0f, 32.0f};
    const Area setTextArea{40.0f, 388.0f, 502.0f, 26.0f};

    // Each flip: its caption, then its switch.
    constexpr float flipLeft = 196.0f, flipSpacing = 118.0f, flipCaptionWidth = 56.0f;
    constexpr float flipSwitchWidth = 56.0f, flipSwitchHeight = 28.0f, flipTop = 167.0f;

    // The inputs page.
    const Area oscLabelArea{40.0f, 88.0f, 100.0f, 30.0f};
    const Area portEditorArea{150.0f, 87.0f, 80.0f, 32.0f};
    const Area presetBoxArea{246.0f, 87.0f, 150.0f, 32.0f};
    const Area prefixEditorArea{406.0f, 87.0f, 136.0f, 32.0f};
    const Area opentrackLabelArea{40.0f, 134.0f, 110.0f, 30.0f};
    const Area opentrackPortArea{150.0f, 133.0f, 80.0f, 32.0f};
    const Area networkLabelArea{300.0f, 134.0f, 180.0f, 30.0f};
    const Area networkSwitchArea{486.0f, 136.0f, 56.0f, 28.0f};
    const Area listeningArea{40.0f, 172.0f, 502.0f, 24.0f};
    const Area midiDeviceLabelArea{40.0f, 212.0f, 110.0f, 30.0f};
    const Area midiDeviceBoxArea{150.0f, 211.0f, 392.0f, 32.0f};
    const Area midiDeviceTextArea{40.0f, 248.0f, 502.0f, 24.0f};
    const Area controllerLabelArea{40.0f, 284.0f, 150.0f, 30.0f};
    const Area controllerBoxArea{200.0f, 283.0f, 210.0f, 32.0f};
    const Area triggerLabelArea{40.0f, 328.0f, 150.0f, 30.0f};
    const Area triggerBoxArea{200.0f, 327.0f, 140.0f, 32.0f};
    const Area triggerNumberArea{350.0f, 327.0f, 60.0f, 32.0f};
    const Area inputsHintArea{40.0f, 370.0f, 502.0f, 40.0f};

    const char* const axisNames[] = { "Yaw", "Pitch", "Roll" };
    const juce::Identifier* const flipProperties[] = { &ConfigProperties::flipYaw, &ConfigProperties::flipPitch,
                                                       &ConfigProperties::flipRoll };

    constexpr float titleHeight = 24.0f, textHeight = 15.0f;

    juce::String degrees (double value)
    {
        // No "-0.0": a head at rest should read as one.
        const auto rounded = std::round (value * 10.0) / 10.0;
        return juce::String (rounded == 0.0 ? 0.0 : rounded, 1) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    }

    bool isPort (const juce::String& text)
    {
        const auto port = text.getIntValue();
        return text.containsOnly ("0123456789") && port >= 1 && port <= 65535;
    }

    juce::StringArray describeChoices (const std::array<double, 5>& values, const char* unit)
    {
        juce::StringArray items;

        for (const auto value : values)
            items.add (value == 0.0 ? juce::String ("Off") : juce::String (value, value < 1.0 ? 1 : 0) + unit);

        return items;
    }

    /** The item of a list of choices nearest the value. */
    int nearestChoice (const std::array<double, 5>& values, double value)
    {
        size_t nearest = 0;

        for (size_t i = 1; i < values.size(); ++i)
            if (std::abs (values[i] - value) < std::abs (values[nearest] - value))
                nearest = i;

        return (int) nearest;
    }
} // namespace design

void PanelControls::styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (HeadTrackingView::Colours::field));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (HeadTrackingView::Colours::title));
}

void PanelControls::setUpCloseButton (juce::ImageButton& button, juce::Component& panel)
{
    panel.addAndMakeVisible (button);
    const auto closeImage = loadEmbeddedImage (UiImages::Navigation_Close_png, UiImages::Navigation_Close_pngSize);
    button.setImages (false, true, true, closeImage, 1.0f, juce::Colour (0x00ffffff), closeImage, 1.0f,
                      juce::Colour (0x33ffffff), closeImage, 1.0f, juce::Colour (0x33000000), 0.0f);
    button.onClick = [&panel] { panel.setVisible (false); };
}

void SwitchButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    const auto track = getLocalBounds().toFloat().reduced (1.0f);
    const auto radius = track.getHeight() * 0.5f;
    const auto on = getToggleState();

    g.setColour (juce::Colour (on ? Colours::trackOn : Colours::trackOff).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.fillRoundedRectangle (track, radius);

    if (isHighlighted)
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.fillRoundedRectangle (track, radius);
    }

    const auto knob = juce::Rectangle<float> (track.getHeight(), track.getHeight())
                          .withPosition (on ? track.getRight() - track.getHeight() : track.getX(), track.getY())
                          .reduced (track.getHeight() * 0.12f);
    g.setColour (juce::Colours::black.withAlpha (0.15f));
    g.fillEllipse (knob.translated (0.0f, 1.0f));
    g.setColour (juce::Colour (Colours::knob));
    g.fillEllipse (knob);
}

HeadTrackingView::ChoiceLookAndFeel::ChoiceLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (Colours::field));
    setColour (juce::PopupMenu::textColourId, juce::Colour (Colours::title));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (SwitchButton::Colours::trackOn));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Font HeadTrackingView::ChoiceLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The panel's text height in a box of 32 design pixels.
    return juce::Font ((float) box.getHeight() * design::textHeight / 32.0f);
}

void HeadTrackingView::ChoiceLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto inset = juce::jmax (2, box.getHeight() / 4);
    label.setBounds (inset, 1, juce::jmax (0, box.getWidth() - box.getHeight() - inset), box.getHeight() - 2);
    label.setBorderSize ({});
    label.setMinimumHorizontalScale (0.8f);
    label.setFont (getComboBoxFont (box));
}

HeadTrackingView::HeadTrackingView (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree config,
                                    HeadTrackingSession& trackingSession, PersonalSetSession& sets,
                                    std::function<Rotation()> orientation)
    : configState (std::move (config)), session (trackingSession), personalSets (sets), renderedOrientation (std::move (orientation))
{
    setBounds (0, 0, designWidth, designHeight);

    for (auto* button : { &headPageButton, &inputsPageButton })
    {
        addAndMakeVisible (*button);
        PanelControls::styleButton (*button);
        button->setClickingTogglesState (false);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (SwitchButton::Colours::trackOn));
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    headPageButton.onClick = [this] { showPage (Page::head); };
    inputsPageButton.onClick = [this] { showPage (Page::inputs); };

    addAndMakeVisible (trackingSwitch);
    trackingSwitch.setTitle ("Head tracking");
    if (auto* parameter = parameters.getParameter (ParameterIDs::headTracking))
        trackingAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, trackingSwitch);

    for (int axis = 0; axis < 3; ++axis)
    {
        auto& flip = flipSwitches[axis];
        addAndMakeVisible (flip);
        flip.setTitle (juce::String ("Flip ") + design::axisNames[axis]);
        flip.onClick = [this, axis] { configState.setProperty (*design::flipProperties[axis], flipSwitches[axis].getToggleState(), nullptr); };
    }

    setUpChoice (driftPullBox, "Drift pull", design::describeChoices (HeadTrackingControls::driftPullChoices, juce::String (juce::CharPointer_UTF8 ("\xc2\xb0/s")).toRawUTF8()));
    driftPullBox.onChange = [this]
    {
        configState.setProperty (ConfigProperties::driftPull, HeadTrackingControls::driftPullChoices[(size_t) juce::jmax (0, driftPullBox.getSelectedItemIndex())], nullptr);
    };

    setUpChoice (smoothingBox, "Smoothing", design::describeChoices (HeadTrackingControls::smoothingChoices, " ms"));
    smoothingBox.onChange = [this]
    {
        configState.setProperty (ConfigProperties::smoothing, HeadTrackingControls::smoothingChoices[(size_t) juce::jmax (0, smoothingBox.getSelectedItemIndex())], nullptr);
    };

    addAndMakeVisible (recentreButton);
    PanelControls::styleButton (recentreButton);
    recentreButton.setTooltip ("Recentre (R)");
    recentreButton.onClick = [this] { session.recentre(); refresh(); };

    for (auto* button : { &chooseSetButton, &builtInSetButton })
    {
        addAndMakeVisible (*button);
        PanelControls::styleButton (*button);
    }

    chooseSetButton.setTitle ("Choose a head-related set");
    chooseSetButton.onClick = [this] { chooseSet(); };
    builtInSetButton.setTitle ("Use the built-in head-related set");
    builtInSetButton.onClick = [this] { personalSets.useBuiltIn(); refresh(); };

    fields = {
        { &portEditor, &ConfigProperties::oscPort, OscHeadTracker::defaultPort, design::isPort },
        { &opentrackPortEditor, &ConfigProperties::opentrackPort, OpentrackHeadTracker::defaultPort, design::isPort },
        { &prefixEditor, &ConfigProperties::oscPrefix, juce::String(),
          [] (const juce::String& text) { return text.isEmpty() || (text.startsWithChar ('/') && ! text.containsAnyOf (" #*,?[]{}")); } },
        { &recentreNumberEditor, &ConfigProperties::recentreMidiNumber, 0,
          [] (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789") && text.getIntValue() <= 127; } },
    };

    for (const auto& field : fields)
        setUpField (field);

    portEditor.setTitle ("OSC port");
    portEditor.setInputRestrictions (5, "0123456789");
    opentrackPortEditor.setTitle ("opentrack port");
    opentrackPortEditor.setInputRestrictions (5, "0123456789");
    prefixEditor.setTitle ("OSC prefix");
    prefixEditor.setTextToShowWhenEmpty ("/SceneRotator", juce::Colour (Colours::text).withAlpha (0.6f));
    recentreNumberEditor.setTitle ("Recentre note or controller number");
    recentreNumberEditor.setInputRestrictions (3, "0123456789");

    setUpChoice (presetBox, "OSC addresses", { "Any prefix", "This prefix", "ADM-OSC listener" });
    presetBox.onChange = [this] { configState.setProperty (ConfigProperties::oscPreset, juce::jmax (0, presetBox.getSelectedItemIndex()), nullptr); };

    setUpChoice (midiDeviceBox, "MIDI device", {});
    midiDeviceBox.onChange = [this]
    {
        const auto index = midiDeviceBox.getSelectedItemIndex();
        configState.setProperty (ConfigProperties::midiDevice, index > 0 ? midiDeviceNames[index - 1] : juce::String(), nullptr);
        refresh();
    };

    setUpChoice (controllerBox, "MIDI controllers carry", { "Yaw, pitch, roll", "Quaternion w, x, y, z" });
    controllerBox.onChange = [this] { configState.setProperty (ConfigProperties::midiControllers, juce::jmax (0, controllerBox.getSelectedItemIndex()), nullptr); };

    setUpChoice (recentreTriggerBox, "Recentre from MIDI", { "Nothing", "Note", "Controller" });
    recentreTriggerBox.onChange = [this] { configState.setProperty (ConfigProperties::recentreMidiKind, juce::jmax (0, recentreTriggerBox.getSelectedItemIndex()), nullptr); };

    addAndMakeVisible (networkSwitch);
    networkSwitch.setTitle ("Listen on the network");
    networkSwitch.onClick = [this]
    {
        configState.setProperty (ConfigProperties::listenOnNetwork, networkSwitch.getToggleState(), nullptr);
        refresh();
    };

    PanelControls::setUpCloseButton (closeButton, *this);

    showSettings();
    showPage (Page::head);
}

HeadTrackingView::~HeadTrackingView()
{
    stopTimer();

    for (auto* box : { &driftPullBox, &smoothingBox, &presetBox, &midiDeviceBox, &controllerBox, &recentreTriggerBox })
        box->setLookAndFeel (nullptr);
}

void HeadTrackingView::setUpField (const Field& field)
{
    auto& editor = *field.editor;
    addAndMakeVisible (editor);
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (Colours::field));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (Colours::title));
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (Colours::fieldOutline));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (SwitchButton::Colours::trackOn));
    editor.onReturnKey = [this, field] { commit (field); };
    editor.onFocusLost = [this, field] { commit (field); };
    editor.onEscapeKey = [this, field] { show (field); };
}

void HeadTrackingView::commit (const Field& field)
{
    const auto text = field.editor->getText().trim();

    // Anything the input cannot use leaves the setting as it was.
    if (field.accept (text))
        configState.setProperty (*field.property, field.fallback.isString() ? juce::var (text) : juce::var (text.getIntValue()), nullptr);

    show (field);
    refresh();
}

void HeadTrackingView::show (const Field& field)
{
    field.editor->setText (configState.getProperty (*field.property, field.fallback).toString(), juce::dontSendNotification);
}

void HeadTrackingView::setUpChoice (juce::ComboBox& box, const juce::String& title, const juce::StringArray& items)
{
    addAndMakeVisible (box);
    box.setLookAndFeel (&choiceLookAndFeel);
    box.setTitle (title);
    box.addItemList (items, 1);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (Colours::field));
    box.setColour (juce::ComboBox::textColourId, juce::Colour (Colours::title));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colour (Colours::fieldOutline));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (Colours::text));
    box.setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (SwitchButton::Colours::trackOn));
}

void HeadTrackingView::showPage (Page newPage)
{
    page = newPage;
    const auto onHead = page == Page::head;

    headPageButton.setToggleState (onHead, juce::dontSendNotification);
    inputsPageButton.setToggleState (! onHead, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &trackingSwitch, &flipSwitches[0], &flipSwitches[1], &flipSwitches[2],
                                                                         &driftPullBox, &smoothingBox, &recentreButton, &chooseSetButton,
                                                                         &builtInSetButton })
        c->setVisible (onHead);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &portEditor, &presetBox, &prefixEditor, &opentrackPortEditor,
                                                                         &networkSwitch, &midiDeviceBox, &controllerBox, &recentreTriggerBox,
                                                                         &recentreNumberEditor })
        c->setVisible (! onHead);

    if (! onHead)
        fillMidiDevices();

    refresh();
    repaint();
}

void HeadTrackingView::visibilityChanged()
{
    // Only worth reading while someone can see it.
    if (isVisible())
    {
        showSettings();
        fillMidiDevices();
        refresh();
        startTimerHz (10);
    }
    else
    {
        stopTimer();
    }
}

void HeadTrackingView::showSettings()
{
    for (const auto& field : fields)
        show (field);

    for (int axis = 0; axis < 3; ++axis)
        flipSwitches[axis].setToggleState (configState.getProperty (*design::flipProperties[axis], false), juce::dontSendNotification);

    networkSwitch.setToggleState (configState.getProperty (ConfigProperties::listenOnNetwork, false), juce::dontSendNotification);
    driftPullBox.setSelectedItemIndex (design::nearestChoice (HeadTrackingControls::driftPullChoices, configState.getProperty (ConfigProperties::driftPull, 0.0)),
                                       juce::dontSendNotification);
    smoothingBox.setSelectedItemIndex (design::nearestChoice (HeadTrackingControls::smoothingChoices, configState.getProperty (ConfigProperties::smoothing, 0.0)),
                                       juce::dontSendNotification);
    presetBox.setSelectedItemIndex (juce::jlimit (0, 2, (int) configState.getProperty (ConfigProperties::oscPreset, 0)), juce::dontSendNotification);
    controllerBox.setSelectedItemIndex (juce::jlimit (0, 1, (int) configState.getProperty (ConfigProperties::midiControllers, 0)), juce::dontSendNotification);
    recentreTriggerBox.setSelectedItemIndex (juce::jlimit (0, 2, (int) configState.getProperty (ConfigProperties::recentreMidiKind, 0)),
                                             juce::dontSendNotification);
}

void HeadTrackingView::fillMidiDevices()
{
    const auto chosen = configState.getProperty (ConfigProperties::midiDevice, {}).toString();
    auto names = MidiDeviceHeadTracker::getAvailableDeviceNames();

    // A chosen device that is unplugged stays in the list, to be seen as chosen.
    if (chosen.isNotEmpty())
        names.addIfNotAlreadyThere (chosen);

    if (names == midiDeviceNames && midiDeviceBox.getNumItems() == names.size() + 1)
        return;

    midiDeviceNames = names;
    midiDeviceBox.clear (juce::dontSendNotification);
    midiDeviceBox.addItem ("None", 1);
    midiDeviceBox.addItemList (midiDeviceNames, 2);
    midiDeviceBox.setSelectedItemIndex (chosen.isEmpty() ? 0 : midiDeviceNames.indexOf (chosen) + 1, juce::dontSendNotification);
}

void HeadTrackingView::chooseSet()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Choose a head-related set (SOFA, SimpleFreeFieldHRIR)",
                                                       juce::File(), "*.sofa");
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  if (chooser.getResult().existsAsFile())
                                      personalSets.choose (chooser.getResult());

                                  refresh();
                              });
}

juce::String HeadTrackingView::describeHeard() const
{
    const auto heard = session.getHeardInput();

    if (! heard.has_value())
        return "Listening: " + describeListening() + ". No tracker yet.";

    const auto name = HeadTrackingSession::describe (*heard);
    const auto age = session.getMessageAge (*heard).value_or (0);

    if (session.isLost())
        return "Lost: nothing from " + name + " for " + juce::String (age / 1000.0, 1) + " s. The head holds where it was.";

    return "Hearing " + name + ", " + juce::String (juce::roundToInt (session.getMessageRate (*heard))) + " Hz, last message "
           + juce::String (age) + " ms ago.";
}

juce::String HeadTrackingView::describeListening() const
{
    const auto describe = [] (const juce::String& name, UdpListener::Status status, const juce::String& address, int port)
    {
        switch (status)
        {
            case UdpListener::Status::listening: return name + " " + address;
            case UdpListener::Status::portTaken: return name + " port " + juce::String (port) + " in use";
            case UdpListener::Status::off: break;
        }

        return name + " off";
    };

    const auto& osc = session.getTracker();
    const auto& opentrack = session.getOpentrack();
    auto text = describe ("OSC", osc.getStatus(), osc.describeAddress(),
                          (int) configState.getProperty (ConfigProperties::oscPort, OscHeadTracker::defaultPort))
                + ", " + describe ("opentrack", opentrack.getStatus(), opentrack.describeAddress(),
                                   (int) configState.getProperty (ConfigProperties::opentrackPort, OpentrackHeadTracker::defaultPort))
                + ", host MIDI";

    if (const auto dropped = opentrack.getDroppedCount(); dropped > 0)
        text << " (" << (int) dropped << " opentrack datagrams dropped)";

    return text;
}

juce::String HeadTrackingView::describeMidiDevice() const
{
    const auto& device = session.getMidiDevice();

    switch (device.getStatus())
    {
        case MidiDeviceHeadTracker::Status::off:
            return "No device: a tracker's MIDI can also come through the host.";
        case MidiDeviceHeadTracker::Status::open:
            return "Open: " + device.getDeviceName() + ".";
        case MidiDeviceHeadTracker::Status::absent:
            return device.getDeviceName() + " is not connected; it opens when it is.";
        case MidiDeviceHeadTracker::Status::inUse:
            return device.getDeviceName() + " is in use by another program (on Windows a device opens in one program at a time): "
                   "send its MIDI through the host instead.";
    }

    return {};
}

void HeadTrackingView::refresh()
{
    const auto enabled = trackingSwitch.getToggleState();
    auto warning = false;
    juce::String status;

    const auto portTaken = session.getTracker().getStatus() == UdpListener::Status::portTaken
                           || session.getOpentrack().getStatus() == UdpListener::Status::portTaken;

    if (! enabled)
    {
        status = "Off. Switch on to listen for a head tracker.";
    }
    else
    {
        status = describeHeard();
        warning = session.isLost() || (portTaken && ! session.isReceiving());

        if (portTaken && ! session.isReceiving() && ! session.isLost())
            status = "A port is in use by another program or instance: choose another on the Inputs page.";
    }

    double yaw = 0.0, pitch = 0.0, roll = 0.0;

    if (renderedOrientation != nullptr)
        renderedOrientation().toYawPitchRoll (yaw, pitch, roll);

    const auto orientation = "Yaw " + design::degrees (yaw) + "   Pitch " + design::degrees (pitch) + "   Roll " + design::degrees (roll);

    const auto set = personalSets.getSet();
    const auto setWarning = personalSets.getProblem().isNotEmpty() && ! personalSets.isLoading();
    const auto setLine = personalSets.isLoading()            ? personalSets.getActivity()
                         : setWarning                        ? personalSets.getProblem()
                         : set != nullptr                    ? set->describe()
                                                             : juce::String ("The built-in set: the dummy head of the measured room.");
    builtInSetButton.setEnabled (set != nullptr || configState.hasProperty (ConfigProperties::personalSetDigest));

    prefixEditor.setEnabled (presetBox.getSelectedItemIndex() == 1);
    recentreNumberEditor.setEnabled (recentreTriggerBox.getSelectedItemIndex() > 0);

    const auto listening = enabled ? "Listening: " + describeListening() + "." : juce::String ("Off: the inputs listen while tracking is on.");
    const auto deviceLine = describeMidiDevice();
    const auto deviceWarning = session.getMidiDevice().getStatus() == MidiDeviceHeadTracker::Status::inUse;

    if (status != statusText || orientation != orientationText || warning != statusIsWarning || setLine != setText
        || setWarning != setIsWarning || listening != listeningText || deviceLine != midiDeviceText || deviceWarning != midiDeviceIsWarning)
    {
        statusText = status;
        orientationText = orientation;
        statusIsWarning = warning;
        setText = setLine;
        setIsWarning = setWarning;
        listeningText = listening;
        midiDeviceText = deviceLine;
        midiDeviceIsWarning = deviceWarning;
        repaint();
    }
}

void HeadTrackingView::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };
    const auto label = [&] (const juce::String& text, juce::Rectangle<float> area)
    { g.drawText (text, place (area), juce::Justification::centredLeft, true); };

    g.setColour (juce::Colour (Colours::title));
    g.setFont (juce::Font (design::titleHeight * s, juce::Font::bold));
    label ("Head tracking", design::titleArea);
    g.setFont (juce::Font (design::textHeight * s));

    // The page shown: a bar under its button.
    const auto& shown = page == Page::head ? design::headPageArea : design::inputsPageArea;
    g.setColour (juce::Colour (SwitchButton::Colours::trackOn));
    g.fillRoundedRectangle (juce::Rectangle<float> (shown.getX() + 25.0f, shown.getBottom() + 4.0f, shown.getWidth() - 50.0f, 3.0f) * s, 1.5f * s);
    g.setColour (juce::Colour (Colours::title));

    if (page == Page::inputs)
    {
        label ("OSC port", design::oscLabelArea);
        label ("opentrack port", design::opentrackLabelArea);
        label ("Listen on the network", design::networkLabelArea);
        label ("MIDI device", design::midiDeviceLabelArea);
        label ("MIDI controllers carry", design::controllerLabelArea);
        label ("Recentre from MIDI", design::triggerLabelArea);

        g.setColour (juce::Colour (Colours::text));
        label (listeningText, design::listeningArea);
        g.setColour (juce::Colour (midiDeviceIsWarning ? Colours::warning : Colours::text));
        g.drawFittedText (midiDeviceText, place (design::midiDeviceTextArea), juce::Justification::centredLeft, 1, 0.8f);

        g.setColour (juce::Colour (Colours::text));
        g.drawFittedText ("Controllers: upper 7 bits on CC 16 to 19, lower on CC 48 to 51. A tracker on another device "
                          "needs \"Listen on the network\". The host's MIDI reaches this plug-in's MIDI input.",
                          place (design::inputsHintArea), juce::Justification::topLeft, 2, 0.85f);
        return;
    }

    label ("Follow the head", design::trackingLabelArea);
    label ("Flip", design::flipLabelArea);
    label ("Drift pull", design::driftLabelArea);
    label ("Smoothing", design::smoothingLabelArea);

    for (int axis = 0; axis < 3; ++axis)
        label (design::axisNames[axis], { design::flipLeft + (float) axis * design::flipSpacing, design::flipTop, design::flipCaptionWidth, design::flipSwitchHeight });

    label (orientationText, design::orientationArea);

    g.setColour (juce::Colour (statusIsWarning ? Colours::warning : Colours::text));
    g.drawFittedText (statusText, place (design::statusArea), juce::Justification::centredLeft, 1, 0.8f);

    g.setColour (juce::Colour (Colours::text));
    g.drawFittedText ("Trackers send OSC, opentrack or MIDI (see Inputs). Recentre here, with R in this window, by OSC "
                      "/recentre or by MIDI. Without a tracker, automate Head Yaw, Pitch and Roll.",
                      place (design::hintArea), juce::Justification::topLeft, 2, 0.85f);

    g.setColour (juce::Colour (Colours::title));
    label ("Head-related set", design::setLabelArea);

    g.setColour (juce::Colour (setIsWarning ? Colours::warning : Colours::text));
    g.drawFittedText (setText, place (design::setTextArea), juce::Justification::centredLeft, 1, 0.8f);
}

void HeadTrackingView::resized()
{
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    closeButton.setBounds (place (design::closeButtonArea));
    headPageButton.setBounds (place (design::headPageArea));
    inputsPageButton.setBounds (place (design::inputsPageArea));
    trackingSwitch.setBounds (place (design::trackingSwitchArea));
    driftPullBox.setBounds (place (design::driftBoxArea));
    smoothingBox.setBounds (place (design::smoothingBoxArea));
    recentreButton.setBounds (place (design::recentreArea));
    chooseSetButton.setBounds (place (design::chooseSetArea));
    builtInSetButton.setBounds (place (design::builtInSetArea));

    for (int axis = 0; axis < 3; ++axis)
        flipSwitches[axis].setBounds (place ({ design::flipLeft + (float) axis * design::flipSpacing + design::flipCaptionWidth, design::flipTop,
                                               design::flipSwitchWidth, design::flipSwitchHeight }));

    portEditor.setBounds (place (design::portEditorArea));
    presetBox.setBounds (place (design::presetBoxArea));
    prefixEditor.setBounds (place (design::prefixEditorArea));
    opentrackPortEditor.setBounds (place (design::opentrackPortArea));
    networkSwitch.setBounds (place (design::networkSwitchArea));
    midiDeviceBox.setBounds (place (design::midiDeviceBoxArea));
    controllerBox.setBounds (place (design::controllerBoxArea));
    recentreTriggerBox.setBounds (place (design::triggerBoxArea));
    recentreNumberEditor.setBounds (place (design::triggerNumberArea));

    for (const auto& field : fields)
        field.editor->applyFontToAllText (juce::Font (design::textHeight * s));

    choiceLookAndFeel.menuFontHeight = design::textHeight * s;
}

} // namespace velnor
