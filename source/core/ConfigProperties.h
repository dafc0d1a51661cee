#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velnor::ConfigProperties
{
/** The type of the processor's per-project editor configuration tree. */
inline const juce::Identifier type{"ConfigState"};

/** The skin choice in the processor's "ConfigState" tree: true selects the dark skin. */
inline const juce::Identifier isDark{"isDark"};

inline bool isDarkSkin (const juce::ValueTree& configState)
{
    return static_cast<bool> (configState.getProperty (isDark, false));
}
} // namespace velnor::ConfigProperties
