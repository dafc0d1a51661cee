#pragma once

#include "ISpeakerActivityProvider.h"

#include <array>
#include <memory>
#include <vector>

namespace velnor
{

/** Holds the on/off state of every speaker of every layout, per layout, with its fades. The
    channels of an Ambisonic layout are always on: soloing, switching and restoring leave them. */
class SpeakerActivityManager final : public ISpeakerActivityController
{
public:
    SpeakerActivityManager();

    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;
    bool isActive (SpeakerLayoutID layoutId, SpeakerID speakerId) const override;
    SpeakerActivityView<const SpeakerActivityEntry> getSpeakers (SpeakerLayoutID layoutId) const override;

    void solo (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    void activate (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    void toggleSolo (SpeakerLayoutID layoutId, SpeakerID speakerId) override;
    SpeakerActivityView<SpeakerActivityEntry> getSpeakers (SpeakerLayoutID layoutId) override;
    std::pair<float, float> advanceGain (SpeakerActivityEntry& entry, double sampleRate, int numSamples) override;
    void settleGains (SpeakerLayoutID layoutId) override;

    /** The stored form: every speaker of every layout, keyed by layout and speaker labels. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Applies a stored form; anything that matches nothing is ignored. Notifies no listener. */
    void restoreFromXml (const juce::XmlElement& element);

    static constexpr float fadeSeconds = 0.1f;

private:
    std::vector<SpeakerActivityEntry>* findEntries (SpeakerLayoutID layoutId);
    const std::vector<SpeakerActivityEntry>* findEntries (SpeakerLayoutID layoutId) const;
    void notify (SpeakerLayoutID layoutId);

    // One fixed-size list per selectable layout, indexed by layout id; never resized, so the
    // audio thread can hold on to its entries.
    std::array<std::vector<SpeakerActivityEntry>, numSelectableLayouts> layouts;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpeakerActivityManager)
};

} // namespace velnor
