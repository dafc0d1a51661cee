// The LV2 module's entry points. The framework's LV2 client does the work; it is compiled with
// its own entry points renamed (cmake/Plugin.cmake), and these stand in front of them, so that
// hosts without the features it insists on, or that leave its event ports unconnected (lv2apply),
// can run the plug-in too, and so that its description names what the ports carry.

#include "Lv2Description.h"
#include "Lv2Instance.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <iostream>

extern "C"
{
    const LV2_Descriptor* tarnwellFrameworkLv2Descriptor (std::uint32_t index);
    const LV2UI_Descriptor* tarnwellFrameworkLv2UiDescriptor (std::uint32_t index);
}

namespace velnor::lv2
{

namespace
{
    /** The framework's hook that writes a bundle's description, which its helper program calls
        after building the module. */
    constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

    struct TurtleRecall
    {
        int (*doRecall) (const char* libraryPath);
    };

    const LV2_Descriptor& framework() { return *tarnwellFrameworkLv2Descriptor (0); }

    Lv2Instance& instanceOf (LV2_Handle handle) { return *static_cast<Lv2Instance*> (handle); }

    /** The framework writes the manifest, the editor's description and its own dsp.ttl; ours
        replaces the last. */
    int writeBundleDescription (const char* libraryPath)
    {
        const auto* frameworkRecall = static_cast<const TurtleRecall*> (framework().extension_data (turtleRecallUri));

        if (frameworkRecall == nullptr || frameworkRecall->doRecall (libraryPath) != 0)
            return 1;

        const juce::ScopedJuceInitialiser_GUI scopedFramework;
        const auto processor = std::unique_ptr<juce::AudioProcessor> (
            juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2));
        processor->enableAllBuses();

        const auto library =
            juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (libraryPath));
        const auto result = writePluginDescription (*processor, library.getSiblingFile ("dsp.ttl"));

        if (result.failed())
            std::cerr << "LV2 description: " << result.getErrorMessage() << std::endl;

        return result.wasOk() ? 0 : 1;
    }

    const LV2_State_Interface stateInterface{
        [] (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
            const LV2_Feature* const* features) { return instanceOf (instance).save (store, handle, flags, features); },
        [] (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
            const LV2_Feature* const* features)
        { return instanceOf (instance).restore (retrieve, handle, flags, features); }};

    const TurtleRecall recall{writeBundleDescription};

    const void* extensionData (const char* uri)
    {
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;

        if (std::strcmp (uri, turtleRecallUri) == 0)
            return &recall;

        return nullptr;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                            const LV2_Feature* const* features)
    {
        return Lv2Instance::create (framework(), sampleRate, bundlePath, features).release();
    }

    /** The framework's editor reaches its own instance through instance access; the host hands
        out ours. */
    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* hostFeatures)
    {
        std::vector<LV2_Feature> features;

        for (auto* const* feature = hostFeatures; feature != nullptr && *feature != nullptr; ++feature)
        {
            features.push_back (**feature);

            if (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*feature)->data != nullptr)
                features.back().data = instanceOf ((*feature)->data).frameworkInstance();
        }

        std::vector<const LV2_Feature*> list;

        for (const auto& feature : features)
            list.push_back (&feature);

        list.push_back (nullptr);

        const auto* frameworkUi = tarnwellFrameworkLv2UiDescriptor (0);
        return frameworkUi->instantiate (frameworkUi, pluginUri, bundlePath, write, controller, widget, list.data());
    }
} // namespace

} // namespace velnor::lv2

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
    {
        using namespace velnor::lv2;

        if (index != 0)
            return nullptr;

        static const LV2_Descriptor descriptor{
            framework().URI,
            instantiate,
            [] (LV2_Handle instance, std::uint32_t port, void* data) { instanceOf (instance).connect (port, data); },
            [] (LV2_Handle instance) { instanceOf (instance).activate(); },
            [] (LV2_Handle instance, std::uint32_t numFrames) { instanceOf (instance).run (numFrames); },
            [] (LV2_Handle instance) { instanceOf (instance).deactivate(); },
            [] (LV2_Handle instance) { delete &instanceOf (instance); },
            extensionData};

        return &descriptor;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
    {
        const auto* frameworkUi = tarnwellFrameworkLv2UiDescriptor (index);

        if (index != 0 || frameworkUi == nullptr)
            return nullptr;

        static const LV2UI_Descriptor descriptor = [frameworkUi]
        {
            auto ours = *frameworkUi;
            ours.instantiate = velnor::lv2::instantiateUi;
            return ours;
        }();

        return &descriptor;
    }
}
