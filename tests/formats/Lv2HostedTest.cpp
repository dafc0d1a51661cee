// The LV2 plug-in hosted in-process through lilv: its stored state against the VST 3 module's,
// the setting ports, the features it makes up for hosts without them, and its editor.
//
// Compile definitions: TARNWELL_LV2_BUNDLE, TARNWELL_RENDER_PROGRAM.

#include "AudioFiles.h"
#include "ChildProgram.h"
#include "Lv2TestHost.h"
#include "PluginHost.h"
#include "core/PluginState.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "parameters/ParameterIDs.h"
#include "support/TestUtilities.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace velnor
{

namespace test
{
    void prepareDisplayForWindows();
}

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    const juce::File bundle (TARNWELL_LV2_BUNDLE);

    /** A state as a project keeps it: 7.1.4 with one speaker off, a gain, the dark skin. */
    juce::MemoryBlock projectState()
    {
        const auto& layout = findLayout (SpeakerLayoutID::surround714Tp45);

        juce::XmlElement parameters ("Parameters");
        for (const auto& [id, value] : {std::pair<const char*, double>{ParameterIDs::tarnOn, 1.0},
                                        {ParameterIDs::masterGain, -4.5},
                                        {ParameterIDs::channelConfig, (double) toIndex (layout.id)}})
        {
            auto* parameter = parameters.createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", value);
        }

        juce::XmlElement activity ("SPEAKER-ACTIVITY");
        auto* layoutElement = activity.createNewChildElement ("SPEAKER-LAYOUT");
        layoutElement->setAttribute ("LABEL", layout.name);

        for (const auto& speaker : layout.speakers)
        {
            auto* element = layoutElement->createNewChildElement ("SPEAKER");
            element->setAttribute ("LABEL", speaker.label);
            element->setAttribute ("ACTIVE", speaker.label == "Ltr135" ? 0 : 1);
        }

        juce::XmlElement config ("ConfigState");
        config.setAttribute ("isDark", 1);

        juce::XmlElement state ("PluginState");
        state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
        state.setAttribute ("ConfigState", config.toString());
        state.setAttribute ("ProcessorState", parameters.toString());
        state.setAttribute ("SpeakerActivity", activity.toString());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    /** The parameter values a stored block holds, by id. */
    std::map<juce::String, double> parametersIn (const juce::MemoryBlock& block)
    {
        std::map<juce::String, double> values;

        if (auto state = PluginState::read (block.getData(), block.getSize()))
            for (const auto& parameter : PluginState::storedParameters (*state))
                values[parameter.getProperty ("id").toString()] = (double) parameter.getProperty ("value");

        return values;
    }

    /** The framework's VST 3 hosting keeps the component's block inside an element of its own. */
    juce::MemoryBlock wrapForVst3 (const juce::MemoryBlock& block)
    {
        juce::XmlElement host ("VST3PluginState");
        host.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (host, wrapped);
        return wrapped;
    }

    juce::MemoryBlock unwrapFromVst3 (const juce::MemoryBlock& wrapped)
    {
        juce::MemoryBlock block;

        if (auto host = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
            if (auto* component = host->getChildByName ("IComponent"))
                block.fromBase64Encoding (component->getAllSubText());

        // The VST 3 client appends data of its own; the block's length field says where ours ends.
        if (block.getSize() > 8)
            block.setSize (
                juce::jmin (block.getSize(), 8 + (size_t) juce::ByteOrder::littleEndianInt (block.begin() + 4) + 1));

        return block;
    }

    /** The same settings: the same document, attribute for attribute. */
    void expectSameSettings (const juce::MemoryBlock& a, const juce::MemoryBlock& b, const char* what)
    {
        const auto first = PluginState::read (a.getData(), a.getSize());
        const auto second = PluginState::read (b.getData(), b.getSize());
        ASSERT_NE (first, nullptr) << what;
        ASSERT_NE (second, nullptr) << what;
        EXPECT_TRUE (first->isEquivalentTo (second.get(), false)) << what << "\n"
                                                                  << first->toString() << "\n"
                                                                  << second->toString();
    }

    juce::AudioBuffer<float> speakersOf (SpeakerLayoutID layout)
    {
        return test::speakerSignal ((int) findLayout (layout).speakers.size(),
                                    (int) findLayout (layout).speakers.size(), 24000, 8192);
    }

    class Lv2Hosted : public ::testing::Test
    {
    protected:
        void TearDown() override { dir.deleteRecursively(); }

        /** tarnwell-render's output for the speakers and its options. */
        juce::AudioBuffer<float> reference (const juce::AudioBuffer<float>& speakers, const juce::StringArray& options)
        {
            EXPECT_TRUE (dir.isDirectory() || dir.createDirectory());
            juce::AudioBuffer<float> input (speakers.getNumChannels(), speakers.getNumSamples() - 8192);
            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                input.copyFrom (channel, 0, speakers, channel, 0, input.getNumSamples());

            const auto in = dir.getNonexistentChildFile ("speakers", ".wav");
            const auto out = dir.getNonexistentChildFile ("reference", ".wav");
            EXPECT_TRUE (test::writeFloatWav (in, input, sampleRate));

            juce::StringArray command{TARNWELL_RENDER_PROGRAM, "--float"};
            command.addArray (options);
            command.addArray ({in.getFullPathName(), out.getFullPathName()});
            const auto rendered = test::runProgram (command);
            EXPECT_EQ (rendered.exitCode, 0) << rendered.output << rendered.errors;
            return test::readWav (out, sampleRate);
        }

        juce::File dir = test::makeScratchFolder ("tarnwell-lv2");
    };
} // namespace

TEST_F (Lv2Hosted, AStateSavedThroughEitherFormatRestoresTheSameSettingsThroughTheOther)
{
    const auto project = projectState();

    // Restored through LV2 before activation, as a host loading a project does.
    test::Lv2TestHost first (bundle, sampleRate, {});
    ASSERT_NE (first.getInstance(), nullptr);
    first.restoreState (project);
    first.activate();
    const auto savedByLv2 = first.saveState();

    const auto parameters = parametersIn (savedByLv2);
    EXPECT_EQ (parameters.at (ParameterIDs::channelConfig), toIndex (SpeakerLayoutID::surround714Tp45));
    EXPECT_EQ (parameters.at (ParameterIDs::masterGain), -4.5);
    EXPECT_EQ (parameters.at (ParameterIDs::tarnOn), 1.0);

    // The same block through VST 3, as a host holding the LV2 plug-in's block would hand it on.
    auto vst3 = host::loadVst3 (host::defaultBundle(), sampleRate, blockSize).instance;
    ASSERT_NE (vst3, nullptr);
    const auto wrapped = wrapForVst3 (savedByLv2);
    vst3->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    host::pumpMessages (300);

    juce::MemoryBlock savedByVst3;
    vst3->getStateInformation (savedByVst3);
    savedByVst3 = unwrapFromVst3 (savedByVst3);
    expectSameSettings (savedByLv2, savedByVst3, "LV2, then VST 3");

    // And back into a fresh LV2 instance, which renders them from its first block.
    test::Lv2TestHost second (bundle, sampleRate, {});
    ASSERT_NE (second.getInstance(), nullptr);
    second.restoreState (savedByVst3);
    second.activate();
    expectSameSettings (savedByVst3, second.saveState(), "VST 3, then LV2");

    const auto speakers = speakersOf (SpeakerLayoutID::surround714Tp45);
    const auto ears = second.renderAll (speakers, blockSize);
    const auto expected = reference (speakers, {"--layout", findLayout (SpeakerLayoutID::surround714Tp45).name,
                                                "--gain", "-4.5", "--mute", "Ltr135"});
    ASSERT_EQ (expected.getNumSamples(), ears.getNumSamples());

    const auto difference = test::relativeDifference (ears, expected);
    std::cout << "LV2 with the state VST 3 saved against tarnwell-render: max difference " << difference
              << " of the peak" << std::endl;
    EXPECT_LT (difference, 1.0e-6f);
}

TEST_F (Lv2Hosted, SettingPortsTakeEffectAtTheFirstActivationUnlessAStateWasRestored)
{
    const auto settingsOf = [] (test::Lv2TestHost& host)
    {
        const auto parameters = parametersIn (host.saveState());
        return std::make_pair (parameters.at (ParameterIDs::channelConfig), parameters.at (ParameterIDs::masterGain));
    };

    {
        test::Lv2TestHost host (bundle, sampleRate, {});
        ASSERT_NE (host.getInstance(), nullptr);
        host.setControl ("channel_config", (float) toIndex (SpeakerLayoutID::surround51));
        host.setControl ("master_gain", -6.0f);
        host.activate();
        EXPECT_EQ (settingsOf (host), std::make_pair ((double) toIndex (SpeakerLayoutID::surround51), -6.0));

        // Later activations leave the plug-in's own settings alone.
        host.deactivate();
        host.setControl ("channel_config", (float) toIndex (SpeakerLayoutID::surround222));
        host.activate();
        EXPECT_EQ (settingsOf (host), std::make_pair ((double) toIndex (SpeakerLayoutID::surround51), -6.0));
    }

    {
        // A host with a project restores it; the ports, at whatever values, change nothing.
        test::Lv2TestHost host (bundle, sampleRate, {});
        ASSERT_NE (host.getInstance(), nullptr);
        host.setControl ("channel_config", (float) toIndex (SpeakerLayoutID::surround222));
        host.restoreState (projectState());
        host.activate();
        EXPECT_EQ (settingsOf (host), std::make_pair ((double) toIndex (SpeakerLayoutID::surround714Tp45), -4.5));
    }
}

TEST_F (Lv2Hosted, AHostWithoutFeaturesOrEventPortsGetsTheSameRender)
{
    // As lv2apply: no URID map, no options, no promise of bounded blocks, event ports left
    // unconnected, and runs longer than the block length the plug-in was then told.
    test::Lv2TestHost bare (bundle, sampleRate, {false, blockSize});
    ASSERT_NE (bare.getInstance(), nullptr);
    bare.setControl ("channel_config", (float) toIndex (SpeakerLayoutID::surround51));
    bare.setControl ("master_gain", -3.0f);
    bare.activate();

    const auto speakers = speakersOf (SpeakerLayoutID::surround51);
    const auto ears = bare.renderAll (speakers, 2000);
    const auto expected = reference (speakers, {"--layout", "5.1ch", "--gain", "-3"});
    ASSERT_EQ (expected.getNumSamples(), ears.getNumSamples());

    const auto difference = test::relativeDifference (ears, expected);
    std::cout << "LV2 without host features, runs of 2000 frames: max difference " << difference << " of the peak"
              << std::endl;
    EXPECT_LT (difference, 1.0e-6f);
}

TEST_F (Lv2Hosted, TheEditorOpensOnTheInstanceTheHostCreated)
{
    test::prepareDisplayForWindows();

    test::Lv2TestHost host (bundle, sampleRate, {});
    ASSERT_NE (host.getInstance(), nullptr);
    host.restoreState (projectState());
    host.activate();

    auto* uis = lilv_plugin_get_uis (host.getPlugin());
    ASSERT_NE (uis, nullptr);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    auto* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    auto* library = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binaryPath);
    lilv_uis_free (uis);
    ASSERT_NE (library, nullptr) << dlerror();

    using DescriptorFunction = const LV2UI_Descriptor* (*) (std::uint32_t);
    const auto descriptorOf = reinterpret_cast<DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptorOf, nullptr);
    const auto* descriptor = descriptorOf (0);
    ASSERT_NE (descriptor, nullptr);

    juce::Component parent;
    parent.setSize (1000, 700);
    parent.addToDesktop (0);
    parent.setVisible (true);

    LV2_Options_Option noOptions{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    const LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (host.getInstance())};
    const LV2_Feature parentWindow{LV2_UI__parent, parent.getWindowHandle()};
    const LV2_Feature urids{LV2_URID__map, host.getUridMap()};
    const LV2_Feature idle{LV2_UI__idleInterface, nullptr};
    const LV2_Feature options{LV2_OPTIONS__options, &noOptions};
    const LV2_Feature* const features[]{&instanceAccess, &parentWindow, &urids, &idle, &options, nullptr};

    LV2UI_Widget widget = nullptr;
    auto* editor = descriptor->instantiate (
        descriptor, JucePlugin_LV2URI, bundle.getFullPathName().toRawUTF8(),
        [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}, nullptr, &widget, features);
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (widget, nullptr);

    const auto* idleInterface =
        static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idleInterface, nullptr);

    // The editor runs on the host's idle calls while the plug-in keeps rendering.
    const auto speakers = speakersOf (SpeakerLayoutID::surround714Tp45);
    juce::AudioBuffer<float> ears (2, speakers.getNumSamples());

    for (int start = 0; start + blockSize <= speakers.getNumSamples(); start += blockSize)
    {
        host.render (speakers, ears, start, blockSize);
        EXPECT_EQ (idleInterface->idle (editor), 0);
    }

    EXPECT_GT (ears.getMagnitude (0, ears.getNumSamples()), 0.01f);
    descriptor->cleanup (editor);
    dlclose (library);
}

} // namespace velnor
