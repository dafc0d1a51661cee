#pragma once

#include "AboutView.h"
#include "BackgroundImageView.h"
#include "ControlView.h"
#include "DraggableLabelView.h"
#include "HeadTrackingIndicators.h"
#include "HeadTrackingView.h"
#include "HeadphonesView.h"
#include "LayoutList.h"
#include "LevelMeterView.h"
#include "ModalView.h"
#include "RendererStatusView.h"
#include "RoomView.h"
#include "SharedLookAndFeel.h"
#include "SpeakerLayoutView.h"
#include "TarnSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velnor
{

class AudioPluginAudioProcessor;
class ApvtsManager;

/** The plug-in window. It stacks the views over the full-window skin, keeps the skin's aspect
    ratio while resized, and lays every child out from one design in skin-image pixels. All
    state lives in the processor, so closing the window loses nothing. */
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor, public ControlViewListener
{
public:
    AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor& processor, ApvtsManager& apvtsManager);
    ~AudioPluginAudioProcessorEditor() override;

    void resized() override;

    /** R recentres the head tracker, wherever in the window the keyboard is. */
    bool keyPressed (const juce::KeyPress& key) override;

    void infoButtonClicked() override;
    void helpButtonClicked() override;

    /** Presents the head-tracking panel, as the button over the speaker diagram does. */
    void showHeadTrackingPanel();

    /** Presents the headphones panel, as the button beside the head button does. */
    void showHeadphonesPanel();

    /** Presents the room panel, as the button beside the headphones button does. */
    void showRoomPanel();

    /** The smallest window: half the skin image. */
    static constexpr int minimumHeight = 539;

private:
    void setUpWindowSize();

    // First in, last out: every view draws through it.
    const std::shared_ptr<SharedLookAndFeel> sharedLookAndFeel = SharedLookAndFeel::getInstance();

    AudioPluginAudioProcessor& pluginProcessor;
    ApvtsManager& apvtsManager;

    std::unique_ptr<BackgroundImageView> backgroundView;
    std::unique_ptr<TarnSlider> gainSlider;
    std::unique_ptr<LayoutList> layoutList;
    std::unique_ptr<SpeakerLayoutView> speakerLayoutView;
    std::unique_ptr<LevelMeterView> inputMeter;
    std::unique_ptr<LevelMeterView> outputMeter;
    std::unique_ptr<ModalView> modalView;
    std::unique_ptr<AboutView> aboutView;
    std::unique_ptr<HeadTrackingView> headTrackingView;
    std::unique_ptr<HeadOrientationView> headOrientationView;
    std::unique_ptr<HeadTrackingButton> headTrackingButton;
    std::unique_ptr<HeadphonesView> headphonesView;
    std::unique_ptr<HeadphonesButton> headphonesButton;
    std::unique_ptr<RoomView> roomView;
    std::unique_ptr<RoomButton> roomButton;
    std::unique_ptr<ControlView> controlView;
    std::unique_ptr<DraggableLabelView> gainLabel;
    std::unique_ptr<RendererStatusView> rendererStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};

} // namespace velnor
