#include "PluginEditor.h"

#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"

namespace velnor
{

namespace
{
    // The design, in pixels of the 1652 x 1078 skin image; resized() scales it to the window.
    const juce::Rectangle<float> speakerLayoutArea{400.0f, 84.0f, 798.0f, 960.0f};
    const juce::Rectangle<float> gainSliderArea{1312.0f, 250.0f, 124.0f, 634.0f};
    const juce::Rectangle<float> inputMeterArea{174.0f, 274.0f, 56.0f, 574.0f};
    const juce::Rectangle<float> outputMeterArea{1450.0f, 274.0f, 56.0f, 574.0f};
    const juce::Rectangle<float> controlArea{420.0f, 900.0f, 754.0f, 124.0f};
    const juce::Rectangle<float> gainLabelArea{1340.0f, 892.0f, 180.0f, 40.0f};
    const juce::Rectangle<float> layoutListArea{106.0f, 892.0f, 196.0f, 44.0f};
    const juce::Rectangle<float> rendererStatusArea{420.0f, 100.0f, 758.0f, 76.0f};
    const juce::Rectangle<float> headTrackingButtonArea{1132.0f, 102.0f, 48.0f, 48.0f};
    const juce::Rectangle<float> headphonesButtonArea{1074.0f, 102.0f, 48.0f, 48.0f};
    const juce::Rectangle<float> roomButtonArea{1016.0f, 102.0f, 48.0f, 48.0f};

    // Only this much of the fader's width, centred on the track, takes the mouse.
    constexpr float gainSliderStripWidth = 48.0f;

    void placeScaled (juce::Component& component, juce::Rectangle<float> designArea, float scale)
    {
        component.setBounds ((designArea * scale).getSmallestIntegerContainer());
    }
} // namespace

AudioPluginAudioProcessorEditor::AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& owner,
                                                                  ApvtsManager& parameters)
    : AudioProcessorEditor (owner), pluginProcessor (owner), apvtsManager (parameters)
{
    setOpaque (true);

    // A click in the window gives it the keyboard, for the recentre key; the host keeps it
    // until then.
    setWantsKeyboardFocus (true);

    // Creation order is the stacking order, back to front.
    backgroundView = std::make_unique<BackgroundImageView> (pluginProcessor.getConfigState());
    addAndMakeVisible (*backgroundView);

    // Under the speakers, so they stay readable and clickable as the head turns beneath them.
    headOrientationView = std::make_unique<HeadOrientationView> (
        [this]() -> std::optional<double>
        {
            auto& tracking = pluginProcessor.getHeadTracking();

            if (! tracking.isEnabled())
                return std::nullopt;

            double yaw = 0.0, pitch = 0.0, roll = 0.0;
            tracking.getRenderedOrientation().toYawPitchRoll (yaw, pitch, roll);
            return yaw;
        },
        SpeakerLayoutView::listenerOffset / SpeakerLayoutView::diagramHeight);
    addChildComponent (*headOrientationView);

    speakerLayoutView = std::make_unique<SpeakerLayoutView> (apvtsManager, pluginProcessor.getSpeakerActivity(),
                                                             &pluginProcessor.getAmbisonicInput());
    addAndMakeVisible (*speakerLayoutView);

    inputMeter = std::make_unique<LevelMeterView> (pluginProcessor.getLevelProvider(), LevelMeterView::input);
    addAndMakeVisible (*inputMeter);

    outputMeter = std::make_unique<LevelMeterView> (pluginProcessor.getLevelProvider(), LevelMeterView::output);
    addAndMakeVisible (*outputMeter);

    layoutList = std::make_unique<LayoutList> (apvtsManager, static_cast<IAudioStateProvider&> (pluginProcessor));
    addAndMakeVisible (*layoutList);

    gainLabel = std::make_unique<DraggableLabelView> (apvtsManager.getValueTreeState(), ParameterIDs::masterGain);
    addAndMakeVisible (*gainLabel);
    gainLabel->label.setName ("GainVolumeLabel@indicator");
    gainLabel->label.setJustificationType (juce::Justification::centred);

    gainSlider = std::make_unique<TarnSlider> (apvtsManager.getValueTreeState(), ParameterIDs::masterGain);
    addAndMakeVisible (*gainSlider);

    rendererStatus = std::make_unique<RendererStatusView> ([this] { return pluginProcessor.getRendererError(); });
    addChildComponent (*rendererStatus);

    headTrackingButton = std::make_unique<HeadTrackingButton> (
        [this] { return pluginProcessor.getHeadTracking().isEnabled(); },
        [this] { return pluginProcessor.getHeadTrackingSession().isReceiving(); });
    addAndMakeVisible (*headTrackingButton);
    headTrackingButton->onClick = [this] { showHeadTrackingPanel(); };

    headphonesButton = std::make_unique<HeadphonesButton> ([this]
    {
        return pluginProcessor.getHeadphoneEq().getCorrection() != nullptr
               && apvtsManager.getBoolValue (ParameterIDs::headphoneEq);
    });
    addAndMakeVisible (*headphonesButton);
    headphonesButton->onClick = [this] { showHeadphonesPanel(); };

    roomButton = std::make_unique<RoomButton> ([this] { return pluginProcessor.getOwnRoom().getRoom() != nullptr; });
    addAndMakeVisible (*roomButton);
    roomButton->onClick = [this] { showRoomPanel(); };

    modalView = std::make_unique<ModalView>();
    addChildComponent (*modalView);

    // Handed to the overlay only while it is shown.
    aboutView = std::make_unique<AboutView>();
    headTrackingView = std::make_unique<HeadTrackingView> (
        apvtsManager.getValueTreeState(), pluginProcessor.getConfigState(), pluginProcessor.getHeadTrackingSession(),
        pluginProcessor.getPersonalSets(),
        [this] { return pluginProcessor.getHeadTracking().getRenderedOrientation(); });

    headphonesView = std::make_unique<HeadphonesView> (apvtsManager.getValueTreeState(), pluginProcessor.getHeadphoneEq());
    roomView = std::make_unique<RoomView> (apvtsManager.getValueTreeState(), pluginProcessor.getOwnRoom(),
                                           [this] { return findLayoutByName (apvtsManager.getValueText (ParameterIDs::channelConfig)).id; });

    // Above the hidden overlay; the overlay brings itself to the front when shown.
    controlView = std::make_unique<ControlView> (pluginProcessor.getConfigState());
    addAndMakeVisible (*controlView);
    controlView->addListener (this);

    setUpWindowSize();
}

AudioPluginAudioProcessorEditor::~AudioPluginAudioProcessorEditor()
{
    // The panels are not the overlay's to destroy; detach them first.
    modalView->setContent (nullptr);
    controlView->removeListener (this);
}

void AudioPluginAudioProcessorEditor::setUpWindowSize()
{
    const auto skinWidth = (double) backgroundView->getSkinWidth();
    const auto skinHeight = (double) backgroundView->getSkinHeight();
    const auto aspect = skinWidth / skinHeight;

    getConstrainer()->setFixedAspectRatio (aspect);
    setResizable (true, true);

    // Never larger than the display the window opens on. Without any display information
    // (no screen at all) the skin's own size is the limit.
    auto scale = 1.0;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({}, false))
    {
        const auto userArea = display->userArea;

        if (skinWidth > userArea.getWidth())
            scale = userArea.getWidth() / skinWidth;

        if (scale * skinHeight > userArea.getHeight())
            scale = userArea.getHeight() / skinHeight;
    }

    const auto maxHeight = juce::jmax (scale * skinHeight, (double) minimumHeight);

    getConstrainer()->setSizeLimits (juce::roundToInt (aspect * minimumHeight), minimumHeight,
                                     juce::roundToInt (aspect * maxHeight), juce::roundToInt (maxHeight));

    setSize (juce::roundToInt (getConstrainer()->getMinimumHeight() * aspect), getConstrainer()->getMinimumHeight());
}

void AudioPluginAudioProcessorEditor::resized()
{
    if (backgroundView == nullptr)
        return;

    backgroundView->setBounds (getLocalBounds());

    const auto s = (float) getWidth() / (float) backgroundView->getSkinWidth();

    placeScaled (*speakerLayoutView, speakerLayoutArea, s);
    placeScaled (*headOrientationView, speakerLayoutArea, s);
    placeScaled (*headTrackingButton, headTrackingButtonArea, s);
    placeScaled (*headphonesButton, headphonesButtonArea, s);
    placeScaled (*roomButton, roomButtonArea, s);
    placeScaled (*gainSlider, gainSliderArea, s);
    gainSlider->setStripWidth (juce::roundToInt (s * gainSliderStripWidth));
    placeScaled (*inputMeter, inputMeterArea, s);
    placeScaled (*outputMeter, outputMeterArea, s);
    placeScaled (*controlView, controlArea, s);
    placeScaled (*gainLabel, gainLabelArea, s);
    placeScaled (*layoutList, layoutListArea, s);
    placeScaled (*rendererStatus, rendererStatusArea, s);

    modalView->setBounds (getLocalBounds());
}

void AudioPluginAudioProcessorEditor::infoButtonClicked()
{
    // Not closable: only the panel's own close button dismisses it.
    modalView->setClosable (false);
    modalView->setContent (aboutView.get());
    modalView->show();
}

void AudioPluginAudioProcessorEditor::showHeadTrackingPanel()
{
    // A settings panel: Escape or a click beside it closes it too.
    modalView->setClosable (true);
    modalView->setContent (headTrackingView.get());
    modalView->show();
    modalView->grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::showHeadphonesPanel()
{
    modalView->setClosable (true);
    modalView->setContent (headphonesView.get());
    modalView->show();
    modalView->grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::showRoomPanel()
{
    modalView->setClosable (true);
    modalView->setContent (roomView.get());
    modalView->show();
    modalView->grabKeyboardFocus();
}

void AudioPluginAudioProcessorEditor::helpButtonClicked()
{
    juce::URL (TARNWELL_DOCUMENTATION_URL).launchInDefaultBrowser();
}

//==============================================================================
juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return new AudioPluginAudioProcessorEditor (*this, getApvtsManager());
}

bool AudioPluginAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto character = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode();

    if (juce::CharacterFunctions::toLowerCase (character) == 'r' && ! key.getModifiers().isCommandDown()
        && ! key.getModifiers().isAltDown())
    {
        pluginProcessor.getHeadTrackingSession().recentre();
        return true;
    }

    return false;
}

} // namespace velnor
