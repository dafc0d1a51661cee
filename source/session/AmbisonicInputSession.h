#pragma once

#include "dsp/SphericalHarmonics.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace velnor
{

/** The normalisation of an Ambisonic input, kept in the session's configuration tree
    (ConfigProperties::ambisonicNormalisation) and mirrored into an atomic that the chains read
    on the audio thread, which crossfade to a new one by themselves. Views hear of a change as
    a change message.

    The message thread's, but for the atomic and preset, which may be used on any thread. */
class AmbisonicInputSession final : public juce::ChangeBroadcaster,
                                    private juce::ValueTree::Listener
{
public:
    explicit AmbisonicInputSession (juce::ValueTree configState);
    ~AmbisonicInputSession() override;

    /** Sets the session's normalisation; FuMa is for first-order scenes only. */
    void setNormalisation (AmbisonicNormalisation normalisation);
    AmbisonicNormalisation getNormalisation() const noexcept;

    /** What the chains read. Any thread. */
    const std::atomic<int>& getNormalisationValue() const noexcept { return value; }

    /** Any thread, without touching the session's tree: what a stored configuration says (a
        state without one, or from before Ambisonics, says SN3D) is heard from the next block. */
    void preset (const juce::ValueTree& storedConfiguration) noexcept;

    /** The stored property's value as a normalisation; anything else is SN3D. */
    static AmbisonicNormalisation normalisationOf (const juce::var& stored) noexcept;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void follow() noexcept;

    juce::ValueTree configState;
    std::atomic<int> value { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbisonicInputSession)
};

} // namespace velnor
