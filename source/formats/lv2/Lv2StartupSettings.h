#pragma once

#include <juce_core/juce_core.h>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <vector>

namespace velnor::lv2
{

/** A parameter value a setting port holds: plain, as the parameter shows it. */
struct Setting
{
    juce::String parameterId;
    double value;
};

/** Gives a framework instance the setting ports' values through its own state interface: its
    stored state comes out, the parameters are set in it, and it goes back in, so the plug-in
    takes them as it takes a restored project (the layout sounds from the first block, without a
    fade). Settings the instance already has change nothing. The plug-in adopts a state on its
    message thread; this returns once it has, or after a few seconds if that thread is stuck.
    Not for the audio thread. */
void applySettings (LV2_Handle instance, const LV2_State_Interface& stateInterface, LV2_URID_Map& urids,
                    const std::vector<Setting>& settings);

} // namespace velnor::lv2
