#pragma once

#include "MidiTrackerMessages.h"
#include "OrientationReceiver.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velnor
{

/** A head tracker whose MIDI the host passes with the audio (the plug-in's MIDI input): read on
    the audio thread, block by block, before the block is rendered. */
class HostMidiHeadTracker final
{
public:
    explicit HostMidiHeadTracker (OrientationReceiver& receiver) : orientations (receiver) {}

    /** Audio thread. */
    void take (const juce::MidiBuffer& midi) noexcept
    {
        auto moved = false;

        for (const auto metadata : midi)
        {
            const auto outcome = messages.take (metadata.data, (size_t) metadata.numBytes);
            moved = moved || outcome.moved;

            if (outcome.recentre)
                orientations.requestRecentre();
        }

        // The block's last orientation is the one it renders.
        if (moved)
            orientations.setTrackerOrientation (TrackerInput::hostMidi, messages.getOrientation(), juce::Time::getMillisecondCounter());
    }

    /** Settings, any thread. */
    MidiTrackerMessages& getMessages() noexcept { return messages; }

private:
    OrientationReceiver& orientations;
    MidiTrackerMessages messages;
};

} // namespace velnor
