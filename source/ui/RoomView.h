#pragma once

#include "ChoicePanel.h"
#include "HeadTrackingView.h"
#include "PanelButton.h"
#include "session/OwnRoomSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velnor
{

/** The round button beside the headphones button over the speaker diagram that opens the room
    panel: a room seen from above with two loudspeakers, lit while the listener's own room
    plays. */
class RoomButton final : public PanelButton
{
public:
    explicit RoomButton (std::function<bool()> isOwnRoom);

    bool isShowingOwnRoom() const noexcept { return isShowingLit(); }
};

/** One ear's energy decay against time, in dB from 0 down to the plot's floor, with the fit's
    range (-5 to -35 dB) marked; empty for the built-in room. */
class RoomDecayPlot final : public juce::Component
{
public:
    RoomDecayPlot();

    /** The decay of a room (none: nothing to show). Message thread. */
    void show (std::shared_ptr<const OwnRoom> room);

    void paint (juce::Graphics& g) override;

    const std::vector<float>& getDecayDb() const noexcept { return decayDb; }
    double getShownSeconds() const noexcept { return shownSeconds; }

    static constexpr double floorDb = -80.0;

private:
    std::vector<float> decayDb;
    double stepSeconds = 0.001, shownSeconds = 1.0;
    juce::String shownDigest, caption;
};

/** The room panel, presented by the window's overlay as the head-tracking panel is: how much of
    the room is heard ("Room", the host parameter), the built-in room or the listener's own
    (Built-in and Choose…: a SOFA file or a folder of WAV files), the room's name and what it
    holds (or what went wrong, in the warning colour), which of the layout's speakers were
    measured and which completed, its reverberation time per octave band, and one ear's energy
    decay. */
class RoomView final : public ChoicePanel
{
public:
    /** layout: the layout selected now. Message thread. */
    RoomView (juce::AudioProcessorValueTreeState& parameters, OwnRoomSession& session, std::function<SpeakerLayoutID()> layout);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void refresh() override;

    /** Chooses a file or folder as Choose… does once the user has picked it. */
    void choose (const juce::File& fileOrFolder);

    const juce::String& getSpeakersText() const noexcept { return speakersText; }
    const juce::String& getReverberationText() const noexcept { return reverberationText; }

    juce::Slider& getAmountSlider() noexcept { return amountSlider; }
    juce::Button& getBuiltInButton() noexcept { return backButton; }
    RoomDecayPlot& getPlot() noexcept { return plot; }

    static constexpr int designWidth = HeadTrackingView::designWidth;
    static constexpr int designHeight = HeadTrackingView::designHeight;

private:
    OwnRoomSession& session;
    const std::function<SpeakerLayoutID()> layout;

    juce::Slider amountSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    std::unique_ptr<juce::SliderParameterAttachment> amountAttachment;
    RoomDecayPlot plot;
    juce::String speakersText, reverberationText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomView)
};

} // namespace velnor
