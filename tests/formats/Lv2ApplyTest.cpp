// The LV2 bundle in the hands of Debian's lilv tools, hosts that know nothing of this plug-in:
// lv2info describes it, and lv2apply renders speaker files through it. lv2apply connects one file
// channel to each input port and sets only control ports, so narrower layouts come padded to
// the 24 inputs with silent channels, and the layout, gain and renderer switch are set through
// the plug-in's setting ports. Its renders must match tarnwell-render's through the VST 3
// module on the same input and settings.
//
// Compile definitions: TARNWELL_LV2_BUNDLE, TARNWELL_RENDER_PROGRAM.

#include "AudioFiles.h"
#include "ChildProgram.h"
#include "support/TestUtilities.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <gtest/gtest.h>

#include <optional>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int inputFrames = 24000;
    constexpr int tailFrames = 8192; // the responses' length at 48 kHz, which tarnwell-render adds
    constexpr int numInputPorts = 24;

    const juce::String pluginUri (JucePlugin_LV2URI);

    juce::StringPairArray lv2Path()
    {
        juce::StringPairArray environment;
        environment.set ("LV2_PATH", juce::File (TARNWELL_LV2_BUNDLE).getParentDirectory().getFullPathName());
        return environment;
    }

    struct Case
    {
        SpeakerLayoutID layout;
        double gainDb;
        bool rendererOn;
        std::optional<double> headYaw = {};  // head tracking on, the head turned this far
    };

    juce::String describe (const Case& c)
    {
        return findLayout (c.layout).name + ", " + juce::String (c.gainDb) + " dB" +
               (c.rendererOn ? "" : ", renderer off") + (c.headYaw ? ", head at " + juce::String (*c.headYaw) : "");
    }

    class Lv2Apply : public ::testing::Test
    {
    protected:
        void TearDown() override { dir.deleteRecursively(); }

        juce::File dir = test::makeScratchFolder ("tarnwell-lv2apply");
    };
} // namespace

TEST_F (Lv2Apply, RendersLikeTheOfflineRendererWithTheSettingPorts)
{
    const Case cases[]{
        {SpeakerLayoutID::surround222, -6.0, true},
        {SpeakerLayoutID::surround51, -3.0, true},
        {SpeakerLayoutID::surround714Tp45, 0.0, true},
        {SpeakerLayoutID::surround51, 0.0, false},
        {SpeakerLayoutID::surround714Tp45, 0.0, true, 40.0},
    };

    ASSERT_TRUE (dir.createDirectory());

    for (const auto& c : cases)
    {
        const auto label = describe (c);
        SCOPED_TRACE (label);

        const auto& layout = findLayout (c.layout);
        const auto numSpeakers = (int) layout.speakers.size();
        const auto name = juce::String (numSpeakers) + "-" + juce::String (c.gainDb) + (c.rendererOn ? "" : "-off")
                          + (c.headYaw ? "-head" : "");

        // The offline renderer reads the speakers alone and adds the tail; lv2apply renders
        // exactly the frames it reads, so its file carries the tail as silence.
        const auto padded = test::speakerSignal (numInputPorts, numSpeakers, inputFrames, tailFrames);
        juce::AudioBuffer<float> speakers (numSpeakers, inputFrames);
        for (int channel = 0; channel < numSpeakers; ++channel)
            speakers.copyFrom (channel, 0, padded, channel, 0, inputFrames);

        const auto speakerFile = dir.getChildFile (name + "-speakers.wav");
        const auto paddedFile = dir.getChildFile (name + "-ports.wav");
        const auto lv2File = dir.getChildFile (name + "-lv2apply.wav");
        const auto referenceFile = dir.getChildFile (name + "-reference.wav");
        ASSERT_TRUE (test::writeFloatWav (speakerFile, speakers, sampleRate));
        ASSERT_TRUE (test::writeFloatWav (paddedFile, padded, sampleRate));

        juce::StringArray apply{"lv2apply", "-c", "channel_config", juce::String (toIndex (c.layout)), "-c",
                                "master_gain", juce::String (c.gainDb), "-c", "tarn_on", c.rendererOn ? "1" : "0"};
        if (c.headYaw)
            apply.addArray ({"-c", "head_tracking", "1", "-c", "head_yaw", juce::String (*c.headYaw)});
        apply.addArray ({"-i", paddedFile.getFullPathName(), "-o", lv2File.getFullPathName(), pluginUri});
        const auto applied = test::runProgram (apply, lv2Path());
        ASSERT_EQ (applied.exitCode, 0) << applied.output << applied.errors;

        juce::StringArray render{TARNWELL_RENDER_PROGRAM,
                                 "--layout",
                                 layout.name,
                                 "--gain",
                                 juce::String (c.gainDb),
                                 "--float",
                                 speakerFile.getFullPathName(),
                                 referenceFile.getFullPathName()};
        if (! c.rendererOn)
            render.add ("--bypass");
        if (c.headYaw)
            render.addArray ({"--yaw", juce::String (*c.headYaw)});

        const auto rendered = test::runProgram (render);
        ASSERT_EQ (rendered.exitCode, 0) << rendered.output << rendered.errors;

        const auto ears = test::readWav (lv2File, sampleRate);
        const auto reference = test::readWav (referenceFile, sampleRate);
        ASSERT_EQ (ears.getNumChannels(), 2);
        ASSERT_EQ (reference.getNumChannels(), 2);
        ASSERT_EQ (ears.getNumSamples(), reference.getNumSamples());
        ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.01f);

        const auto difference = test::relativeDifference (ears, reference);
        std::cout << "lv2apply, " << label << ": max difference " << difference << " of the peak" << std::endl;
        EXPECT_LT (difference, 1.0e-6f);
    }
}

TEST_F (Lv2Apply, Lv2infoDescribesThePortsWithoutWarnings)
{
    const auto listed = test::runProgram ({"lv2ls"}, lv2Path());
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_TRUE (listed.output.contains (pluginUri)) << listed.output;

    const auto info = test::runProgram ({"lv2info", pluginUri}, lv2Path());
    ASSERT_EQ (info.exitCode, 0) << info.errors;
    EXPECT_TRUE (info.errors.isEmpty()) << info.errors;

    const auto& text = info.output;
    EXPECT_TRUE (text.contains ("Name:              Tarnwell"));
    EXPECT_TRUE (text.contains ("Author Email:      mailto:"));
    EXPECT_FALSE (text.contains ("Required Features")) << "a host without them could not run it";
    EXPECT_TRUE (text.contains ("Extension Data:    http://lv2plug.in/ns/ext/state#interface"));

    // Every speaker input is named after its channel of the 22.2 layout, in order.
    const auto& speakers = findLayout (SpeakerLayoutID::surround222).speakers;
    for (size_t port = 0; port < speakers.size(); ++port)
    {
        const auto block = text.fromFirstOccurrenceOf ("\tPort " + juce::String ((int) port) + ":\n", false, false)
                               .upToFirstOccurrenceOf ("\tPort ", false, false);
        EXPECT_TRUE (block.contains ("Symbol:      audio_in_" + juce::String ((int) port + 1) + "\n")) << block;
        EXPECT_TRUE (block.contains ("Name:        " + speakers[port].label + "\n")) << block;
    }

    // Hosts keep connections and values by index and symbol: they never move, and new ports
    // only ever come after these.
    const std::pair<int, const char*> fixedPorts[]{
        {24, "audio_out_1"},  {25, "audio_out_2"}, {26, "in"},      {27, "out"},         {28, "latency"},
        {29, "freeWheeling"}, {30, "enabled"},     {31, "tarn_on"}, {32, "master_gain"}, {33, "channel_config"},
        {34, "head_tracking"}, {35, "head_yaw"},   {36, "head_pitch"}, {37, "head_roll"}};
    for (const auto& [index, symbol] : fixedPorts)
    {
        const auto block = text.fromFirstOccurrenceOf ("\tPort " + juce::String (index) + ":\n", false, false)
                               .upToFirstOccurrenceOf ("\tPort ", false, false);
        EXPECT_TRUE (block.contains (juce::String ("Symbol:      ") + symbol + "\n")) << index << ": " << block;
    }

    // The layout's port offers every layout by name, at its index.
    const auto layoutPort =
        text.fromFirstOccurrenceOf ("\tPort 33:\n", false, false).upToFirstOccurrenceOf ("\tPort ", false, false);
    for (const auto& layout : selectableLayouts())
        EXPECT_TRUE (layoutPort.contains (juce::String (toIndex (layout.id)) + " = \"" + layout.name + "\""))
            << layout.name;
}

} // namespace velnor
