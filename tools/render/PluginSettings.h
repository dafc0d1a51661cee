#pragma once

#include "HeadMotion.h"
#include "dsp/SphericalHarmonics.h"
#include "headphones/HeadphoneCorrection.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "sets/OwnRoomLibrary.h"
#include "sets/PersonalSetLibrary.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velnor::render
{

/** Everything the renderer sets on the plug-in. */
struct PluginSettings
{
    SpeakerLayoutDefinition layout;
    std::vector<bool> activeSpeakers;  // in the layout's channel order
    float gainDb = 0.0f;
    bool rendererOn = true;
    std::optional<HeadAngles> head;  // the head at the start, head tracking on; none: off
    float roomPercent = 100.0f;      // "Room"
    AmbisonicNormalisation ambisonicNormalisation = AmbisonicNormalisation::sn3d;  // of an Ambisonic layout's file

    // The listener's own head-related set, already read and checked, and its file; none: the
    // built-in set.
    std::shared_ptr<const PersonalHeadSet> personalSet;
    juce::File personalSetFile;

    // The listener's own room, already read, checked and prepared, and its file or folder; none:
    // the built-in room.
    std::shared_ptr<const OwnRoom> ownRoom;
    juce::File ownRoomSource;

    // The correction for the listener's headphones, already read and checked, and its file;
    // none: the headphones as they are.
    std::shared_ptr<const HeadphoneCorrection> headphoneEq;
    juce::File headphoneEqFile;

    /** How long the room rings on after the input ends: the library's responses, or the own
        room's longest (0 for the library's). */
    double tailSeconds() const noexcept { return ownRoom != nullptr ? ownRoom->getLongestResponseSeconds() : 0.0; }

    juce::StringArray mutedLabels() const
    {
        juce::StringArray labels;

        for (size_t i = 0; i < layout.speakers.size(); ++i)
            if (! activeSpeakers[i])
                labels.add (layout.speakers[i].label);

        return labels;
    }
};

} // namespace velnor::render
