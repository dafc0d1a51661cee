#include "SpeakerActivityManager.h"

#include <stdexcept>

namespace velnor
{

namespace
{
    const juce::Identifier rootTag { "SPEAKER-ACTIVITY" };
    const juce::Identifier layoutTag { "SPEAKER-LAYOUT" };
    const juce::Identifier speakerTag { "SPEAKER" };
    const juce::Identifier labelAttribute { "LABEL" };
    const juce::Identifier activeAttribute { "ACTIVE" };
} // namespace

SpeakerActivityManager::SpeakerActivityManager()
{
    for (const auto& layout : selectableLayouts())
    {
        auto& entries = layouts[(size_t) toIndex (layout.id)];
        entries = std::vector<SpeakerActivityEntry> (layout.speakers.size());

        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].speaker = layout.speakers[i];
    }
}

std::vector<SpeakerActivityEntry>* SpeakerActivityManager::findEntries (SpeakerLayoutID layoutId)
{
    const auto index = toIndex (layoutId);
    return juce::isPositiveAndBelow (index, numSelectableLayouts) ? &layouts[(size_t) index] : nullptr;
}

const std::vector<SpeakerActivityEntry>* SpeakerActivityManager::findEntries (SpeakerLayoutID layoutId) const
{
    return const_cast<SpeakerActivityManager*> (this)->findEntries (layoutId);
}

void SpeakerActivityManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void SpeakerActivityManager::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

bool SpeakerActivityManager::isActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const
{
    for (const auto& entry : getSpeakers (layoutId))
        if (entry.speaker.id == speakerId)
            return entry.active.load();

    throw std::runtime_error ("Unexpected layoutId and speakerId pair is specified");
}

SpeakerActivityView<const SpeakerActivityEntry> SpeakerActivityManager::getSpeakers (SpeakerLayoutID layoutId) const
{
    if (const auto* entries = findEntries (layoutId))
        return { entries->data(), entries->size() };

    return {};
}

SpeakerActivityView<SpeakerActivityEntry> SpeakerActivityManager::getSpeakers (SpeakerLayoutID layoutId)
{
    if (auto* entries = findEntries (layoutId))
        return { entries->data(), entries->size() };

    return {};
}

void SpeakerActivityManager::solo (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    // An Ambisonic scene's channels are no speakers: each carries the whole scene.
    if (findLayout (layoutId).isAmbisonic())
        return;

    for (auto& entry : getSpeakers (layoutId))
        entry.active = (entry.speaker.id == speakerId);

    notify (layoutId);
}

void SpeakerActivityManager::activate (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    if (findLayout (layoutId).isAmbisonic())
        return;

    for (auto& entry : getSpeakers (layoutId))
        if (entry.speaker.id == speakerId)
            entry.active = true;

    notify (layoutId);
}

void SpeakerActivityManager::toggleSolo (SpeakerLayoutID layoutId, SpeakerID speakerId)
{
    if (findLayout (layoutId).isAmbisonic())
        return;

    const auto speakers = getSpeakers (layoutId);
    const auto anotherIsActive = std::any_of (speakers.begin(), speakers.end(), [speakerId] (const auto& entry)
                                              { return entry.speaker.id != speakerId && entry.active.load(); });

    if (anotherIsActive)
    {
        solo (layoutId, speakerId);
        return;
    }

    for (auto& entry : speakers)
        entry.active = true;

    notify (layoutId);
}

std::pair<float, float> SpeakerActivityManager::advanceGain (SpeakerActivityEntry& entry, double sampleRate, int numSamples)
{
    const auto startGain = entry.gain.load();
    const auto isOn = entry.active.load();
    const auto target = isOn ? 1.0f : 0.0f;

    if (startGain == target || numSamples <= 0 || sampleRate <= 0.0)
        return { startGain, startGain };

    const auto step = (double) numSamples / sampleRate / (double) fadeSeconds;
    const auto endGain = isOn ? juce::jmin (1.0f, (float) (startGain + step))
                              : juce::jmax (0.0f, (float) (startGain - step));

    entry.gain = endGain;
    return { startGain, endGain };
}

void SpeakerActivityManager::settleGains (SpeakerLayoutID layoutId)
{
    for (auto& entry : getSpeakers (layoutId))
        entry.gain = entry.active.load() ? 1.0f : 0.0f;
}

void SpeakerActivityManager::notify (SpeakerLayoutID layoutId)
{
    listeners.call ([layoutId] (Listener& listener) { listener.speakerActivityChanged (layoutId); });
}

std::unique_ptr<juce::XmlElement> SpeakerActivityManager::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);

    for (int index = 0; index < numSelectableLayouts; ++index)
    {
        const auto layoutId = toLayoutId (index);
        auto* layoutElement = root->createNewChildElement (layoutTag);
        layoutElement->setAttribute (labelAttribute, findLayout (layoutId).name);

        for (const auto& entry : getSpeakers (layoutId))
        {
            auto* speakerElement = layoutElement->createNewChildElement (speakerTag);
            speakerElement->setAttribute (labelAttribute, entry.speaker.label);
            speakerElement->setAttribute (activeAttribute, entry.active.load() ? 1 : 0);
        }
    }

    return root;
}

void SpeakerActivityManager::restoreFromXml (const juce::XmlElement& element)
{
    if (! element.hasTagName (rootTag))
        return;

    for (const auto* layoutElement : element.getChildWithTagNameIterator (layoutTag))
    {
        const auto& layout = findLayoutByName (layoutElement->getStringAttribute (labelAttribute));

        if (layout.isAmbisonic())
            continue;

        const auto speakers = getSpeakers (layout.id);

        for (const auto* speakerElement : layoutElement->getChildWithTagNameIterator (speakerTag))
        {
            const auto label = speakerElement->getStringAttribute (labelAttribute);
            const auto match = std::find_if (speakers.begin(), speakers.end(),
                                             [&label] (const auto& entry) { return entry.speaker.label == label; });

            if (match != speakers.end())
                match->active = speakerElement->getBoolAttribute (activeAttribute, false);
        }
    }
}

} // namespace velnor
