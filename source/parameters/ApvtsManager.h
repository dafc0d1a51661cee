#pragma once

#include "IProcessorStateProvider.h"

namespace velnor
{

/** Creates the host parameters and gives the rest of the plug-in string-keyed access. */
class ApvtsManager final : public IProcessorStateController
{
public:
    explicit ApvtsManager (juce::AudioProcessor& processor);

    float getValue (const juce::String& id) const override;
    int getIntValue (const juce::String& id) const override;
    float getNormalisedValue (const juce::String& id) const override;
    juce::String getValueText (const juce::String& id) const override;
    float getDefaultNormalisedValue (const juce::String& id) const override;
    bool getBoolValue (const juce::String& id) const override;
    void addParameterListener (const juce::String& id, juce::AudioProcessorValueTreeState::Listener* listener) override;
    void removeParameterListener (const juce::String& id, juce::AudioProcessorValueTreeState::Listener* listener) override;

    void setValue (const juce::String& id, float value) override;
    void setIntValue (const juce::String& id, int value) override;
    void setChoiceByText (const juce::String& id, const juce::String& text) override;
    void setChoiceIndex (const juce::String& id, int index) override;
    void beginGesture (const juce::String& id) override;
    void endGesture (const juce::String& id) override;
    void setNormalisedValue (const juce::String& id, float value) override;
    void setBoolValue (const juce::String& id, bool value) override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    const juce::AudioProcessorValueTreeState& getValueTreeState() const noexcept { return valueTreeState; }

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

private:
    juce::RangedAudioParameter* find (const juce::String& id) const;

    template <typename ParameterType>
    ParameterType& findAs (const juce::String& id) const;

    juce::AudioProcessorValueTreeState valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApvtsManager)
};

} // namespace velnor
