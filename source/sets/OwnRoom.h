#pragma once

#include "PreparedRoom.h"
#include "dsp/MeasuredRoom.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velnor
{

/** A listener's own measured room, prepared by the set reader (PreparedRoom: every response at
    48 kHz, trimmed, calibrated, every speaker the plug-in knows mapped onto them) and ready to
    stand in for the library at any processing rate and in any layout. A loaded room never
    changes; everything here is done off the audio thread. */
class OwnRoom final : public MeasuredRoom
{
public:
    /** The room a prepared room holds; name is what messages and getName call it. Throws
        std::runtime_error when the prepared room lacks a speaker the plug-in knows. */
    static std::shared_ptr<const OwnRoom> fromPrepared (PreparedRoom prepared, const juce::String& name);

    LayoutResponses responsesFor (const SpeakerLayoutDefinition& layout, double sampleRate) const override;
    std::vector<HeadTrackingSet::Speaker> trackedSpeakersFor (const SpeakerLayoutDefinition& layout, double sampleRate) const override;
    double getLongestResponseSeconds() const noexcept override;

    const juce::String& getName() const noexcept { return name; }

    /** The SHA-256 of what the set reader was given (the SOFA file's bytes, or the folder's
        files gathered as a RoomBundle), in hexadecimal: what a session finds the room by. */
    const juce::String& getDigest() const noexcept { return digest; }

    const PreparedRoom& getPrepared() const noexcept { return prepared; }

    /** One line for the editor and the renderer: name, responses, kind, rate, length. */
    juce::String describe() const;

    /** Which of a layout's speakers were measured and which completed, and from where. */
    juce::String describeSpeakers (const SpeakerLayoutDefinition& layout) const;

    /** The reverberation time per octave band, "T30: 63 Hz 0.51 s, 125 Hz 0.42 s, …". */
    juce::String describeReverberation() const;

    /** What the source held that was left out or changed (files left out, responses cut). */
    juce::StringArray getNotes() const;

    /** The digest of a source's bytes, as getDigest gives it. */
    static juce::String digestOf (const juce::MemoryBlock& contents);

private:
    OwnRoom() = default;

    const PreparedRoom::Speaker& speakerFor (const juce::String& label) const;

    juce::String name, digest;
    PreparedRoom prepared;
};

} // namespace velnor
