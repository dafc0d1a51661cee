#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

class ApvtsManager;
class IAudioStateProvider;

/** The speaker-layout selector. It offers only the layouts that fit the host's input bus,
    follows "Channel Config" however it is changed, and sets it when the user picks an item. */
class LayoutList final : public juce::Component,
                         private juce::ChangeListener,
                         private juce::AudioProcessorValueTreeState::Listener,
                         private juce::AsyncUpdater
{
public:
    LayoutList (ApvtsManager& apvtsManager, IAudioStateProvider& audioState);
    ~LayoutList() override;

    void resized() override;

    struct Colours
    {
        static constexpr juce::uint32 boxBackground = 0xee222230;
        static constexpr juce::uint32 text = 0xffff9898;
        static constexpr juce::uint32 highlightedText = 0xff232323;
    };

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void rebuildItems();
    void refreshSelection();
    void selectionChosen();

    /** The stock look with the text sized to the box, so it reads the same at every window size. */
    class ComboLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    };

    ComboLookAndFeel comboLookAndFeel;
    juce::ComboBox comboBox;
    ApvtsManager& apvtsManager;
    IAudioStateProvider& audioState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutList)
};

} // namespace velnor
