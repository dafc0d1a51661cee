#pragma once

#include "SpeakerUI.h"
#include "parameters/ISpeakerActivityProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velnor
{

class ApvtsManager;
class SpeakerActivityManager;

/** The speakers of the current layout as icon buttons around the listener, over the polar grid
    of the skin. Rebuilt whenever "Channel Config" changes; everything outside the icons is
    transparent. */
class SpeakerLayoutView final : public juce::Component,
                                private juce::AudioProcessorValueTreeState::Listener,
                                private ISpeakerActivityProvider::Listener,
                                private juce::AsyncUpdater
{
public:
    SpeakerLayoutView (ApvtsManager& apvtsManager, SpeakerActivityManager& activity);
    ~SpeakerLayoutView() override;

    void resized() override;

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
    void rebuild();

    std::vector<std::unique_ptr<SpeakerUI>> speakerButtons;
    ApvtsManager& apvtsManager;
    SpeakerActivityManager& activity;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerLayoutView)
};

} // namespace velnor
