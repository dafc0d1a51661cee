#include "SpeakerLayoutConstrainer.h"

#include "layouts/SpeakerLayoutCatalogue.h"
#include "session/IAudioStateProvider.h"
#include "parameters/ApvtsManager.h"
#include "parameters/ParameterIDs.h"

#include <utility>

namespace velnor
{

SpeakerLayoutConstrainer::SpeakerLayoutConstrainer (IAudioStateProvider& provider, ApvtsManager& manager)
    : audioState (provider), apvtsManager (manager)
{
    audioState.addChangeListener (this);
}

SpeakerLayoutConstrainer::~SpeakerLayoutConstrainer()
{
    audioState.removeChangeListener (this);
}

void SpeakerLayoutConstrainer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &audioState)
    {
        followAmbisonicBus();
        enforceChannelLimit();
    }
}

void SpeakerLayoutConstrainer::followAmbisonicBus()
{
    const auto buses = audioState.getCurrentBusesLayout();
    const auto order = buses.inputBuses.isEmpty() ? -1 : buses.inputBuses.getReference (0).getAmbisonicOrder();

    if (std::exchange (busAmbisonicOrder, order) == order)
        return;

    const auto& layout = findAmbisonicLayout (order);

    if (layout.isAmbisonic())
        apvtsManager.setChoiceByText (ParameterIDs::channelConfig, layout.name);
}

void SpeakerLayoutConstrainer::enforceChannelLimit()
{
    const auto buses = audioState.getCurrentBusesLayout();
    const auto numChannels = buses.inputBuses.isEmpty() ? 0 : buses.inputBuses.getReference (0).size();
    const auto& layout = findLayoutByName (apvtsManager.getValueText (ParameterIDs::channelConfig));

    if ((int) layout.speakers.size() > numChannels)
        apvtsManager.setChoiceByText (ParameterIDs::channelConfig, findLayout (SpeakerLayoutID::stereo).name);
}

} // namespace velnor
