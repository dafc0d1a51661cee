#include "Lv2StartupSettings.h"

#include "Lv2MessageThread.h"

#include "core/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/atom.h>

#include <cmath>

namespace velnor::lv2
{

namespace
{
    /** The one property the framework's client stores: the processor's state block in the
        framework's base-64 text. */
    struct StateText
    {
        LV2_URID key;
        LV2_URID stringType;
        std::string text;
        bool found = false;
    };

    LV2_State_Status storeText (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                                std::uint32_t type, std::uint32_t)
    {
        auto& state = *static_cast<StateText*> (handle);

        if (key == state.key && type == state.stringType && value != nullptr && size > 0)
        {
            state.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
            state.found = true;
        }

        return LV2_STATE_SUCCESS;
    }

    const void* retrieveText (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                              std::uint32_t* flags)
    {
        const auto& state = *static_cast<const StateText*> (handle);

        if (key != state.key)
            return nullptr;

        *size = state.text.size() + 1;
        *type = state.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return state.text.c_str();
    }

    bool storesValue (const juce::ValueTree& parameters, const Setting& setting)
    {
        const auto stored = parameters.getChildWithProperty ("id", setting.parameterId);
        return stored.isValid() && std::abs ((double) stored.getProperty ("value") - setting.value) < 1.0e-6;
    }

} // namespace

void applySettings (LV2_Handle instance, const LV2_State_Interface& stateInterface, LV2_URID_Map& urids,
                    const std::vector<Setting>& settings)
{
    const auto stateUri = juce::String (JucePlugin_LV2URI) + ":StateString";
    StateText state{urids.map (urids.handle, stateUri.toRawUTF8()), urids.map (urids.handle, LV2_ATOM__String), {}};

    if (stateInterface.save (instance, storeText, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) !=
            LV2_STATE_SUCCESS ||
        ! state.found)
        return;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (juce::String::fromUTF8 (state.text.c_str())))
        return;

    auto stored = PluginState::read (block.getData(), block.getSize());

    if (stored == nullptr)
        return;

    const auto parameters = PluginState::storedParameters (*stored);
    auto changed = false;

    for (const auto& setting : settings)
    {
        if (std::isfinite (setting.value) && ! storesValue (parameters, setting))
        {
            PluginState::setStoredParameter (*stored, setting.parameterId, setting.value);
            changed = true;
        }
    }

    if (! changed)
        return;

    juce::AudioProcessor::copyXmlToBinary (*stored, block);
    state.text = block.toBase64Encoding().toStdString();

    static const LV2_Feature* const noFeatures[]{nullptr};
    stateInterface.restore (instance, retrieveText, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, noFeatures);
    waitForMessageThread();
}

} // namespace velnor::lv2
