#pragma once

#include "HeadTrackingSet.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <vector>

namespace velnor
{

struct LayoutResponses;

/** A measured room that stands in for the library's: its responses for any layout's speakers,
    by label, at a processing rate, and what moves each speaker's direct sound with the head
    (its direction, onset and match to the anechoic set). A room never changes; its methods run
    where chains are built, never on the audio thread. */
class MeasuredRoom
{
public:
    virtual ~MeasuredRoom() = default;

    /** Every speaker's pair of responses and onset, in the layout's channel order, at
        sampleRate. Throws std::runtime_error when the room has no response for a speaker or
        cannot be brought to the rate. */
    virtual LayoutResponses responsesFor (const SpeakerLayoutDefinition& layout, double sampleRate) const = 0;

    /** What the head tracker needs of the layout's speakers at sampleRate, as the built-in
        set's data gives it for the library (none for the low-frequency speakers). */
    virtual std::vector<HeadTrackingSet::Speaker> trackedSpeakersFor (const SpeakerLayoutDefinition& layout,
                                                                       double sampleRate) const = 0;

    /** The longest response, in seconds: how long the room rings after the input stops. */
    virtual double getLongestResponseSeconds() const noexcept = 0;
};

} // namespace velnor
