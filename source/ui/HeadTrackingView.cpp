#include "HeadTrackingView.h"

#include "EmbeddedImages.h"
#include "session/ConfigProperties.h"
#include "parameters/ParameterIDs.h"

#include <UiImages.h>

namespace velnor
{

namespace design
{
    // Design pixels of the panel, the about panel's grid: 40 pixels of margin, rows 50 apart.
    const juce::Rectangle<float> titleArea{40.0f, 30.0f, 400.0f, 36.0f};
    const juce::Rectangle<float> closeButtonArea{516.0f, 27.0f, 32.0f, 32.0f};
    const juce::Rectangle<float> trackingLabelArea{40.0f, 92.0f, 360.0f, 30.0f};
    const juce::Rectangle<float> trackingSwitchArea{486.0f, 94.0f, 56.0f, 28.0f};
    const juce::Rectangle<float> portLabelArea{40.0f, 142.0f, 120.0f, 30.0f};
    const juce::Rectangle<float> networkLabelArea{186.0f, 142.0f, 170.0f, 30.0f};
    const juce::Rectangle<float> networkSwitchArea{358.0f, 144.0f, 56.0f, 28.0f};
    const juce::Rectangle<float> portEditorArea{432.0f, 140.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> statusArea{40.0f, 182.0f, 502.0f, 26.0f};
    const juce::Rectangle<float> flipLabelArea{40.0f, 222.0f, 140.0f, 30.0f};
    const juce::Rectangle<float> orientationArea{40.0f, 264.0f, 370.0f, 30.0f};
    const juce::Rectangle<float> recentreArea{432.0f, 262.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> hintArea{40.0f, 304.0f, 502.0f, 40.0f};
    const juce::Rectangle<float> setLabelArea{40.0f, 352.0f, 250.0f, 30.0f};
    const juce::Rectangle<float> builtInSetArea{312.0f, 350.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> chooseSetArea{432.0f, 350.0f, 110.0f, 32.0f};
    const juce::Rectangle<float> setTextArea{40.0f, 388.0f, 502.0f, 26.0f};

    // Each flip: its caption, then its switch.
    constexpr float flipLeft = 196.0f, flipSpacing = 118.0f, flipCaptionWidth = 56.0f;
    constexpr float flipSwitchWidth = 56.0f, flipSwitchHeight = 28.0f, flipTop = 223.0f;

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

HeadTrackingView::HeadTrackingView (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree config,
                                    HeadTrackingSession& trackingSession, PersonalSetSession& sets,
                                    std::function<Rotation()> orientation)
    : configState (std::move (config)), session (trackingSession), personalSets (sets), renderedOrientation (std::move (orientation))
{
    setBounds (0, 0, designWidth, designHeight);

    addAndMakeVisible (trackingSwitch);
    trackingSwitch.setTitle ("Head tracking");
    if (auto* parameter = parameters.getParameter (ParameterIDs::headTracking))
        trackingAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, trackingSwitch);

    addAndMakeVisible (portEditor);
    portEditor.setTitle ("OSC port");
    portEditor.setInputRestrictions (5, "0123456789");
    portEditor.setJustification (juce::Justification::centred);
    portEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (Colours::field));
    portEditor.setColour (juce::TextEditor::textColourId, juce::Colour (Colours::title));
    portEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (Colours::fieldOutline));
    portEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (SwitchButton::Colours::trackOn));
    portEditor.onReturnKey = [this] { commitPort(); };
    portEditor.onFocusLost = [this] { commitPort(); };
    portEditor.onEscapeKey = [this] { showPort(); };
    showPort();

    addAndMakeVisible (networkSwitch);
    networkSwitch.setTitle ("Listen on the network");
    networkSwitch.onClick = [this]
    {
        configState.setProperty (ConfigProperties::listenOnNetwork, networkSwitch.getToggleState(), nullptr);
        refresh();
    };

    for (int axis = 0; axis < 3; ++axis)
    {
        auto& flip = flipSwitches[axis];
        addAndMakeVisible (flip);
        flip.setTitle (juce::String ("Flip ") + design::axisNames[axis]);
        flip.setToggleState (configState.getProperty (*design::flipProperties[axis], false), juce::dontSendNotification);
        flip.onClick = [this, axis] { configState.setProperty (*design::flipProperties[axis], flipSwitches[axis].getToggleState(), nullptr); };
    }

    addAndMakeVisible (recentreButton);
    PanelControls::styleButton (recentreButton);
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

    PanelControls::setUpCloseButton (closeButton, *this);

    refresh();
}

HeadTrackingView::~HeadTrackingView() { stopTimer(); }

void HeadTrackingView::visibilityChanged()
{
    // Only worth reading while someone can see it.
    if (isVisible())
    {
        showPort();
        refresh();
        startTimerHz (10);
    }
    else
    {
        stopTimer();
    }
}

void HeadTrackingView::showPort()
{
    portEditor.setText (juce::String ((int) configState.getProperty (ConfigProperties::oscPort, OscHeadTracker::defaultPort)),
                        juce::dontSendNotification);
}

void HeadTrackingView::commitPort()
{
    const auto port = portEditor.getText().getIntValue();

    // Anything but a port a tracker can send to leaves the port as it was.
    if (port >= 1 && port <= 65535)
        configState.setProperty (ConfigProperties::oscPort, port, nullptr);

    showPort();
    refresh();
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

void HeadTrackingView::refresh()
{
    for (int axis = 0; axis < 3; ++axis)
        flipSwitches[axis].setToggleState (configState.getProperty (*design::flipProperties[axis], false), juce::dontSendNotification);

    networkSwitch.setToggleState (configState.getProperty (ConfigProperties::listenOnNetwork, false), juce::dontSendNotification);

    const auto& tracker = session.getTracker();
    const auto port = juce::String ((int) configState.getProperty (ConfigProperties::oscPort, OscHeadTracker::defaultPort));
    juce::String status;
    auto warning = false;

    switch (tracker.getStatus())
    {
        case OscHeadTracker::Status::off:
            status = "Off. Switch on to listen on UDP port " + port + ".";
            break;
        case OscHeadTracker::Status::portTaken:
            status = "Port " + port + " is in use by another program or instance. Choose another.";
            warning = true;
            break;
        case OscHeadTracker::Status::listening:
            if (session.isReceiving())
                status = "Receiving on " + tracker.describeAddress() + ", "
                         + juce::String (juce::roundToInt (session.getMessageRate())) + " messages a second.";
            else
                status = "Listening on " + tracker.describeAddress() + ". No tracker yet.";
            break;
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

    if (status != statusText || orientation != orientationText || warning != statusIsWarning || setLine != setText
        || setWarning != setIsWarning)
    {
        statusText = status;
        orientationText = orientation;
        statusIsWarning = warning;
        setText = setLine;
        setIsWarning = setWarning;
        repaint();
    }
}

juce::String HeadTrackingView::getStatusText() const { return statusText; }
juce::String HeadTrackingView::getOrientationText() const { return orientationText; }

void HeadTrackingView::paint (juce::Graphics& g)
{
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    g.setColour (juce::Colour (Colours::title));
    g.setFont (juce::Font (design::titleHeight * s, juce::Font::bold));
    g.drawText ("Head tracking", place (design::titleArea), juce::Justification::centredLeft, true);

    g.setFont (juce::Font (design::textHeight * s));
    g.drawText ("Follow the head", place (design::trackingLabelArea), juce::Justification::centredLeft, true);
    g.drawText ("OSC port", place (design::portLabelArea), juce::Justification::centredLeft, true);
    g.drawText ("Listen on the network", place (design::networkLabelArea), juce::Justification::centredLeft, true);
    g.drawText ("Flip", place (design::flipLabelArea), juce::Justification::centredLeft, true);

    for (int axis = 0; axis < 3; ++axis)
        g.drawText (design::axisNames[axis],
                    place ({ design::flipLeft + (float) axis * design::flipSpacing, design::flipTop, design::flipCaptionWidth, design::flipSwitchHeight }),
                    juce::Justification::centredLeft, true);

    g.drawText (orientationText, place (design::orientationArea), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (statusIsWarning ? Colours::warning : Colours::text));
    g.drawText (statusText, place (design::statusArea), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (Colours::text));
    g.drawFittedText ("Trackers send /ypr (degrees) or /quaternions to this port; one on another device needs "
                      "\"Listen on the network\". Without one, automate Head Yaw, Pitch and Roll.",
                      place (design::hintArea), juce::Justification::topLeft, 2, 0.85f);

    g.setColour (juce::Colour (Colours::title));
    g.drawText ("Head-related set", place (design::setLabelArea), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (setIsWarning ? Colours::warning : Colours::text));
    g.drawFittedText (setText, place (design::setTextArea), juce::Justification::centredLeft, 1, 0.8f);
}

void HeadTrackingView::resized()
{
    const auto s = (float) getWidth() / designWidth;
    const auto place = [s] (juce::Rectangle<float> area) { return (area * s).getSmallestIntegerContainer(); };

    closeButton.setBounds (place (design::closeButtonArea));
    trackingSwitch.setBounds (place (design::trackingSwitchArea));
    portEditor.setBounds (place (design::portEditorArea));
    networkSwitch.setBounds (place (design::networkSwitchArea));
    portEditor.applyFontToAllText (juce::Font (design::textHeight * s));
    recentreButton.setBounds (place (design::recentreArea));
    chooseSetButton.setBounds (place (design::chooseSetArea));
    builtInSetButton.setBounds (place (design::builtInSetArea));

    for (int axis = 0; axis < 3; ++axis)
        flipSwitches[axis].setBounds (place ({ design::flipLeft + (float) axis * design::flipSpacing + design::flipCaptionWidth, design::flipTop,
                                               design::flipSwitchWidth, design::flipSwitchHeight }));
}

} // namespace velnor
