// The built module driven directly through the VST 3 interfaces, the way hosts and conformance
// checkers drive it: bus and routing info, arrangements, processing, parameter changes, state and
// the program list.

#include "Vst3TestHost.h"

namespace velnor::vst3test
{

TEST_F (RawVst3HostTest, ProcessesWithTheDefaultArrangementsWithoutNegotiating)
{
    // Some hosts activate and process without calling setBusArrangements first.
    BusInfo input, output;
    ASSERT_EQ (plugin->component->getBusCount (kAudio, kInput), 1);
    ASSERT_EQ (plugin->component->getBusCount (kAudio, kOutput), 1);
    plugin->component->getBusInfo (kAudio, kInput, 0, input);
    plugin->component->getBusInfo (kAudio, kOutput, 0, output);
    EXPECT_EQ (input.channelCount, 24);
    EXPECT_EQ (output.channelCount, 2);
    EXPECT_EQ (toString (input.name), "Input");
    EXPECT_EQ (plugin->component->getBusCount (kEvent, kInput), 0);

    SpeakerArrangement arrangement = 0;
    plugin->processor->getBusArrangement (kInput, 0, arrangement);
    EXPECT_EQ (SpeakerArr::getChannelCount (arrangement), 24);

    RoutingInfo in { kAudio, 0, 0 }, out {};
    EXPECT_NE (plugin->component->getRoutingInfo (in, out), kInternalError);

    plugin->start (48000.0, 512);
    AudioBuffers buffers (24, 2, 512);
    juce::Random random (5);

    // The first chain is built on the plug-in's message thread; until then, and while it fades
    // in, blocks may be silent. Play until the rendered output sounds (bounded in time).
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    bool sounding = false;

    for (int block = 0; ! sounding && juce::Time::getMillisecondCounter() < deadline; ++block)
    {
        for (int channel = 0; channel < 24; ++channel)
            for (int i = 0; i < 512; ++i)
                buffers.input.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        ASSERT_EQ (plugin->process (buffers, 512), kResultOk);
        sounding = block > 50 && buffers.output.getRMSLevel (0, 0, 512) > 0.0f;
        juce::Thread::sleep (1);
    }

    EXPECT_TRUE (sounding);
    EXPECT_EQ (plugin->processor->getLatencySamples(), 0u);
    EXPECT_EQ (plugin->processor->getTailSamples(), 0u);
}

TEST_F (RawVst3HostTest, ActivatesWithEverySupportedArrangement)
{
    for (int numIns = 1; numIns <= 24; ++numIns)
    {
        auto in = juce::getVst3SpeakerArrangement (host::namedChannelSet (numIns));
        auto out = SpeakerArr::kStereo;
        ASSERT_EQ (plugin->processor->setBusArrangements (&in, 1, &out, 1), kResultTrue) << numIns;

        SpeakerArrangement applied = 0;
        plugin->processor->getBusArrangement (kInput, 0, applied);
        EXPECT_EQ (SpeakerArr::getChannelCount (applied), numIns);

        plugin->start (44100.0, 256);
        AudioBuffers buffers (numIns, 2, 256);
        EXPECT_EQ (plugin->process (buffers, 256), kResultOk);
        plugin->component->setActive (false);
    }

    auto tooMany = juce::getVst3SpeakerArrangement (host::namedChannelSet (25));
    auto stereo = SpeakerArr::kStereo;
    auto mono = SpeakerArr::kMono;
    EXPECT_NE (plugin->processor->setBusArrangements (&tooMany, 1, &stereo, 1), kResultTrue);
    EXPECT_NE (plugin->processor->setBusArrangements (&stereo, 1, &mono, 1), kResultTrue);
}

TEST_F (RawVst3HostTest, HandlesEmptyAndSilentBlocksAndParameterChanges)
{
    auto stereo = SpeakerArr::kStereo;
    ASSERT_EQ (plugin->processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    plugin->start (48000.0, 512);

    AudioBuffers buffers (2, 2, 512);
    EXPECT_EQ (plugin->process (buffers, 0), kResultOk);

    buffers.inBus.silenceFlags = 0x3;
    EXPECT_EQ (plugin->process (buffers, 512), kResultOk);
    EXPECT_EQ (buffers.output.getMagnitude (0, 512), 0.0f);

    ParameterChanges changes;
    auto& queue = changes.queues.emplace_back();
    queue.id = plugin->parameterId ("Master Gain");
    int32 index = 0;
    queue.addPoint (0, 0.25, index);
    EXPECT_EQ (plugin->process (buffers, 512, &changes), kResultOk);

    // The processor took it: 0.25 of the -48 .. +12 dB range is -33 dB.
    const auto saved = juce::parseXML (plugin->getState());
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->getStringAttribute ("ProcessorState").contains ("id=\"Master Gain\" value=\"-33.0\""))
        << saved->getStringAttribute ("ProcessorState");
}

TEST_F (RawVst3HostTest, StateRoundTripThroughComponentAndController)
{
    // A stored block with the dark skin, a non-default gain and layout, and one speaker off.
    juce::XmlElement state ("PluginState");
    state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
    state.setAttribute ("ConfigState", "<ConfigState isDark=\"1\"/>");
    state.setAttribute ("ProcessorState", "<Parameters><PARAM id=\"Master Gain\" value=\"-9.5\"/>"
                                          "<PARAM id=\"Channel Config\" value=\"5\"/><PARAM id=\"Tarn On\" value=\"1\"/></Parameters>");
    state.setAttribute ("SpeakerActivity", "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL=\"5.1ch\">"
                                           "<SPEAKER LABEL=\"LFE\" ACTIVE=\"0\"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    ASSERT_EQ (plugin->setState (block), kResultOk);

    // The restore runs later on the plug-in's message thread.
    juce::String saved;
    for (int attempt = 0; attempt < 200 && ! saved.contains ("isDark=&quot;1&quot;"); ++attempt)
    {
        juce::Thread::sleep (10);
        saved = plugin->getState();
    }

    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getStringAttribute ("ConfigState").contains ("isDark=\"1\""));
    EXPECT_TRUE (xml->getStringAttribute ("ProcessorState").contains ("value=\"-9.5\""));
    EXPECT_TRUE (xml->getStringAttribute ("SpeakerActivity").contains ("<SPEAKER LABEL=\"LFE\" ACTIVE=\"0\"/>"));

    auto* componentState = new MemoryStream();
    plugin->component->getState (componentState);
    componentState->seek (0, IBStream::kIBSeekSet, nullptr);
    const auto result = plugin->controller->setComponentState (componentState);
    EXPECT_TRUE (result == kResultOk || result == kNotImplemented) << result;
    componentState->release();

    // -9.5 dB on the -48 .. +12 dB range.
    EXPECT_NEAR (plugin->controller->getParamNormalized (plugin->parameterId ("Master Gain")), (48.0 - 9.5) / 60.0, 1e-6);
}

TEST_F (RawVst3HostTest, ProgramListNamesItsProgram)
{
    auto units = query<IUnitInfo> (plugin->controller.ptr);
    ASSERT_TRUE (units);

    for (int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        ProgramListInfo info;
        ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);

        for (int32 program = 0; program < info.programCount; ++program)
        {
            String128 name {};
            units->getProgramName (info.id, program, name);
            EXPECT_FALSE (toString (name).isEmpty());
        }
    }

    UnitInfo root;
    EXPECT_EQ (units->getUnitInfo (0, root), kResultOk);
}

} // namespace velnor::vst3test
