#include "Lv2StartupSettings.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace velnor::lv2
{

void applySettings (AudioPluginAudioProcessor& processor, const std::vector<Setting>& settings)
{
    auto& parameters = processor.getApvtsManager().getValueTreeState();
    auto changed = false;

    for (const auto& setting : settings)
    {
        auto* parameter = parameters.getParameter (setting.parameterId);

        if (parameter == nullptr || ! std::isfinite (setting.value))
            continue;

        const auto normalised = parameter->convertTo0to1 ((float) setting.value);

        if (std::abs (parameter->getValue() - normalised) < 1.0e-6f)
            continue;

        parameter->setValueNotifyingHost (normalised);
        changed = true;
    }

    if (changed)
        processor.adoptSettingsNow();
}

} // namespace velnor::lv2
