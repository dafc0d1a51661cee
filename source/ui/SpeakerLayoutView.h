#pragma once

#include "SpeakerUI.h"
#include "parameters/ISpeakerActivityProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velnor
{

class ApvtsManager;
class AmbisonicInputSession;
class SpeakerActivityManager;

/** The speakers of the current layout as icon buttons around the listener, over the polar grid
    of the skin. Rebuilt whenever "Channel Config" changes; everything outside the icons is
    transparent.

    For an Ambisonic layout it shows the virtual speakers the scene is decoded to, which take no
    clicks (a scene's channels have no speaker to solo), the order in the corner left of the
    front speakers, and, given the session, the choice of the input's normalisation (FuMa for
    the first order only). */
class SpeakerLayoutView final : public juce::Component,
                                private juce::AudioProcessorValueTreeState::Listener,
                                private ISpeakerActivityProvider::Listener,
                                private juce::ChangeListener,
                                private juce::AsyncUpdater
{
public:
    SpeakerLayoutView (ApvtsManager& apvtsManager, SpeakerActivityManager& activity,
                       AmbisonicInputSession* ambisonicInput = nullptr);
    ~SpeakerLayoutView() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The buttons, in the layout's channel order. */
    const std::vector<std::unique_ptr<SpeakerUI>>& getSpeakerButtons() const noexcept { return speakerButtons; }

    /** Diagram units: the view's height spans this many, whatever its pixel size. */
    static constexpr float diagramHeight = 480.0f;
    static constexpr float buttonWidth = 71.0f;
    static constexpr float buttonHeight = 50.0f;
    /** The listener sits this far above the view's vertical centre. */
    static constexpr float listenerOffset = 38.0f;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void speakerActivityChanged (SpeakerLayoutID layoutId) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { showNormalisation(); }
    void rebuild();
    void showNormalisation();

    std::vector<std::unique_ptr<SpeakerUI>> speakerButtons;
    ApvtsManager& apvtsManager;
    SpeakerActivityManager& activity;
    AmbisonicInputSession* const ambisonicInput;
    juce::String orderText; // empty for a loudspeaker layout
    juce::ComboBox normalisationBox;
    int shownOrder = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutView)
};

} // namespace velnor
