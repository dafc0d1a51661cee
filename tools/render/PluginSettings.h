#pragma once

#include "HeadMotion.h"
#include "layouts/SpeakerLayoutCatalogue.h"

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
