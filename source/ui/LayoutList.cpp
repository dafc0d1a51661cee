#include "LayoutList.h"

#include "session/IAudioStateProvider.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"

namespace velnor
{

juce::Font LayoutList::ComboLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * 0.6f);
}

void LayoutList::ComboLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The arrow keeps the 30 pixels the stock drawing gives it; the text starts a little in.
    const auto inset = juce::jmax (2, box.getHeight() / 5);
    label.setBounds (inset, 1, juce::jmax (0, box.getWidth() - 30 - inset), box.getHeight() - 2);
    label.setBorderSize ({});
    label.setMinimumHorizontalScale (0.8f);
    label.setFont (getComboBoxFont (box));
}

LayoutList::LayoutList (ApvtsManager& parameters, IAudioStateProvider& audioStateProvider)
    : apvtsManager (parameters), audioState (audioStateProvider)
{
    const juce::Colour boxBackground (Colours::boxBackground);
    comboLookAndFeel.setColour (juce::ComboBox::outlineColourId, boxBackground);
    comboLookAndFeel.setColour (juce::ComboBox::focusedOutlineColourId, boxBackground);
    comboLookAndFeel.setColour (juce::ComboBox::backgroundColourId, boxBackground);
    comboLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colour (Colours::text));
    comboLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (Colours::text));
    comboLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (Colours::highlightedText));
    comboLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, boxBackground);

    addAndMakeVisible (comboBox);
    comboBox.setLookAndFeel (&comboLookAndFeel);
    comboBox.onChange = [this] { selectionChosen(); };

    apvtsManager.addParameterListener (ParameterIDs::channelConfig, this);
    audioState.addChangeListener (this);

    rebuildItems();
    refreshSelection();
}

LayoutList::~LayoutList()
{
    comboBox.setLookAndFeel (nullptr);
    audioState.removeChangeListener (this);
    apvtsManager.removeParameterListener (ParameterIDs::channelConfig, this);
}

void LayoutList::resized() { comboBox.setBounds (getLocalBounds()); }

void LayoutList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioState)
        rebuildItems();
}

// Hosts may set the layout from any thread; the list is only touched on the message thread.
void LayoutList::parameterChanged (const juce::String&, float) { triggerAsyncUpdate(); }

void LayoutList::handleAsyncUpdate() { refreshSelection(); }

void LayoutList::rebuildItems()
{
    const auto previousId = comboBox.getSelectedId();
    comboBox.clear (juce::dontSendNotification);

    const auto layout = audioState.getCurrentBusesLayout();
    const auto numInputChannels = layout.inputBuses.isEmpty() ? 0 : layout.inputBuses.getReference (0).size();

    for (const auto& fitting : layoutsFittingChannels (numInputChannels))
        comboBox.addItem (fitting.name, toIndex (fitting.id) + 1);

    // The parameter is left alone: when the chosen layout no longer fits, the constrainer
    // resets it, and the selection follows through the parameter listener.
    if (previousId != 0 && comboBox.indexOfItemId (previousId) >= 0)
        comboBox.setSelectedId (previousId, juce::dontSendNotification);
    else
        comboBox.setSelectedItemIndex (0, juce::dontSendNotification);
}

void LayoutList::refreshSelection()
{
    const auto current = apvtsManager.getValueText (ParameterIDs::channelConfig);

    for (int index = 0; index < comboBox.getNumItems(); ++index)
    {
        if (comboBox.getItemText (index) == current)
        {
            comboBox.setSelectedItemIndex (index, juce::dontSendNotification);
            return;
        }
    }

    // The change callback that this triggers sees no selection and does nothing.
    comboBox.setSelectedItemIndex (-1, juce::sendNotificationAsync);
}

void LayoutList::selectionChosen()
{
    if (comboBox.getSelectedId() == 0)
        return;

    const auto text = comboBox.getItemText (comboBox.getSelectedItemIndex());

    apvtsManager.beginGesture (ParameterIDs::channelConfig);
    apvtsManager.setChoiceByText (ParameterIDs::channelConfig, text);
    apvtsManager.endGesture (ParameterIDs::channelConfig);
}

} // namespace velnor
