#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velnor
{

/** Read access to the host parameters, keyed by parameter ID. */
class IProcessorStateProvider
{
public:
    virtual ~IProcessorStateProvider() = default;

    /** The real (denormalised) value. */
    virtual float getValue (const juce::String& id) const = 0;
    virtual int getIntValue (const juce::String& id) const = 0;
    virtual float getNormalisedValue (const juce::String& id) const = 0;
    /** The value as the host shows it; for "Channel Config" the layout's display name. */
    virtual juce::String getValueText (const juce::String& id) const = 0;
    virtual float getDefaultNormalisedValue (const juce::String& id) const = 0;
    virtual bool getBoolValue (const juce::String& id) const = 0;

    virtual void addParameterListener (const juce::String& id, juce::AudioProcessorValueTreeState::Listener* listener) = 0;
    virtual void removeParameterListener (const juce::String& id, juce::AudioProcessorValueTreeState::Listener* listener) = 0;
};

/** Write access to the host parameters; every setter notifies the host. */
class IProcessorStateController : public IProcessorStateProvider
{
public:
    virtual void setValue (const juce::String& id, float value) = 0;
    virtual void setIntValue (const juce::String& id, int value) = 0;
    virtual void setChoiceByText (const juce::String& id, const juce::String& text) = 0;
    virtual void setChoiceIndex (const juce::String& id, int index) = 0;
    virtual void beginGesture (const juce::String& id) = 0;
    virtual void endGesture (const juce::String& id) = 0;
    virtual void setNormalisedValue (const juce::String& id, float value) = 0;
    virtual void setBoolValue (const juce::String& id, bool value) = 0;
};

} // namespace velnor
