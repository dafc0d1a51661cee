// The built module driven directly through the VST 3 interfaces, the way hosts and conformance
// checkers drive it: bus and routing info, arrangements, processing, parameter changes, state and
// the program list.

#include "Vst3TestHost.h"
#include "layouts/ImpulseResponseSet.h"
#include "layouts/SpeakerLayoutCatalogue.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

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
    EXPECT_EQ (plugin->component->getBusCount (kEvent, kInput), 1); // a head tracker's MIDI

    SpeakerArrangement arrangement = 0;
    plugin->processor->getBusArrangement (kInput, 0, arrangement);
    EXPECT_EQ (SpeakerArr::getChannelCount (arrangement), 24);

    RoutingInfo in { kAudio, 0, 0 }, out {};
    EXPECT_NE (plugin->component->getRoutingInfo (in, out), kInternalError);

    plugin->start (48000.0, 512);
    AudioBuffers buffers (24, 2, 512);
    juce::Random random (5);

    // The chain is ready when the activation returns: the very first block renders.
    for (int block = 0; block < 20; ++block)
    {
        for (int channel = 0; channel < 24; ++channel)
            for (int i = 0; i < 512; ++i)
                buffers.input.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        ASSERT_EQ (plugin->process (buffers, 512), kResultOk);
        EXPECT_GT (buffers.output.getRMSLevel (0, 0, 512), 0.0f) << "block " << block;
    }

    // No latency; a tail as long as the responses, 0.1707 s.
    EXPECT_EQ (plugin->processor->getLatencySamples(), 0u);
    EXPECT_EQ (plugin->processor->getTailSamples(), 8192u);
}

TEST_F (RawVst3HostTest, TheFirstBlockAfterAPrepareOnTheHostsOwnThreadRendersTheResponses)
{
    // At 192 kHz nothing is resampled: an impulse on the left input comes out as the left
    // speaker's pair of responses, from the first block on.
    constexpr double rate = 192000.0;
    constexpr int blockSize = 512;
    ASSERT_EQ (plugin->setInputArrangement (SpeakerArr::kStereo), kResultTrue);

    tresult started = kResultFalse;
    std::thread hostThread ([&] { started = plugin->start (rate, blockSize); });
    hostThread.join();
    ASSERT_EQ (started, kResultOk);

    AudioBuffers buffers (2, 2, blockSize);
    buffers.input.setSample (0, 0, 1.0f);
    ASSERT_EQ (plugin->process (buffers, blockSize), kResultOk);

    const auto& resource = getImpulseResponseSet (SpeakerLayoutID::stereo).front();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));
    juce::AudioBuffer<float> expected (2, blockSize);
    reader->read (&expected, 0, blockSize, 0, true, true);

    for (int ear = 0; ear < 2; ++ear)
    {
        ASSERT_GT (expected.getMagnitude (ear, 0, blockSize), 1e-3f);
        EXPECT_LT (test::maxAbsDifference (buffers.output.getReadPointer (ear), expected.getReadPointer (ear), blockSize),
                   1e-5f * expected.getMagnitude (ear, 0, blockSize)) << "ear " << ear;
    }
}

namespace
{
    /** The response pair of one speaker of a layout, its first numSamples, at 192 kHz. */
    juce::AudioBuffer<float> speakerResponse (SpeakerLayoutID layout, int speaker, int numSamples)
    {
        const auto& resource = getImpulseResponseSet (layout)[(size_t) speaker];
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));
        juce::AudioBuffer<float> response (2, numSamples);
        reader->read (&response, 0, numSamples, 0, true, true);
        return response;
    }
} // namespace

TEST_F (RawVst3HostTest, ArdoursCallSequenceRendersTheStoredLayoutOnTheTracksChannels)
{
    // Ardour 7.3 as it loads and exports a session with a 5.1 track: it reads the input bus size
    // (24) once, negotiates on its main thread the first 24 speaker bits, prepares, and sets the
    // stored state there; its process thread then deactivates, negotiates the track's channels
    // (the first 6 bits: 5.1), prepares again and processes, announcing 24 input channels in
    // every call with the track's channels first and silence after. Neither thread is the
    // plug-in's message thread. A host that gives another name negotiates 5.1 and announces 6.
    //
    // Stored: 5.1, -6 dB, LFE off. At 192 kHz nothing is resampled: impulses on L and LFE come
    // out as the L speaker's responses at -6 dB, from the first block.
    constexpr double rate = 192000.0;
    constexpr int blockSize = 1024;
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);
    const auto expected = speakerResponse (SpeakerLayoutID::surround51, 0, blockSize);

    juce::XmlElement state ("PluginState");
    state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
    state.setAttribute ("ProcessorState", "<Parameters><PARAM id=\"Master Gain\" value=\"-6.0\"/>"
                                          "<PARAM id=\"Channel Config\" value=\"5\"/><PARAM id=\"Tarn On\" value=\"1\"/></Parameters>");
    state.setAttribute ("SpeakerActivity", "<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL=\"5.1ch\">"
                                           "<SPEAKER LABEL=\"LFE\" ACTIVE=\"0\"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>");
    juce::MemoryBlock stored;
    juce::AudioProcessor::copyXmlToBinary (state, stored);

    struct HostCase
    {
        const char* name;
        bool keepsWholeBus;     // announces the bus size it read at load, whatever it negotiated
    };

    for (const auto& host : { HostCase { "Ardour", true }, HostCase { "Tarnwell test host", false } })
    {
        SCOPED_TRACE (host.name);
        TestHost context (host.name);
        Instance instance (*module.factory, context);
        ASSERT_TRUE (instance.isComplete());

        BusInfo input;
        instance.component->getBusInfo (kAudio, kInput, 0, input);
        ASSERT_EQ (input.channelCount, 24);

        auto firstBits = [] (int count) { return (SpeakerArrangement) ((1ull << count) - 1); };
        auto stereo = SpeakerArr::kStereo;
        auto whole = firstBits (24);
        instance.component->activateBus (kAudio, kInput, 0, true);
        instance.component->activateBus (kAudio, kOutput, 0, true);
        instance.processor->setBusArrangements (&whole, 1, &stereo, 1);

        ProcessSetup setup { kRealtime, kSample32, blockSize, rate };
        ASSERT_EQ (instance.processor->setupProcessing (setup), kResultOk);
        ASSERT_EQ (instance.component->setActive (true), kResultOk);
        ASSERT_EQ (instance.setState (stored), kResultOk);

        // Right after the component, Ardour gives the controller the same state, reads the
        // parameters back from it and hands them to the next process call.
        auto* componentState = new MemoryStream();
        instance.component->getState (componentState);
        componentState->seek (0, IBStream::kIBSeekSet, nullptr);
        instance.controller->setComponentState (componentState);
        componentState->release();

        const auto gainId = instance.parameterId ("Master Gain");
        const auto gainSeen = instance.controller->getParamNormalized (gainId);
        EXPECT_NEAR (gainSeen, (48.0 - 6.0) / 60.0, 1e-6);

        ParameterChanges handedBack;
        auto& queue = handedBack.queues.emplace_back();
        queue.id = gainId;
        int32 index = 0;
        queue.addPoint (0, gainSeen, index);

        const auto announced = host.keepsWholeBus ? 24 : 6;
        AudioBuffers buffers (announced, 2, blockSize);
        tresult negotiated = kResultOk;

        std::thread processThread ([&]
        {
            instance.component->setActive (false);
            instance.component->activateBus (kAudio, kInput, 0, true);
            instance.component->activateBus (kAudio, kOutput, 0, true);
            auto track = firstBits (6);
            negotiated = instance.processor->setBusArrangements (&track, 1, &stereo, 1);
            instance.component->setActive (true);
            instance.processor->setProcessing (true);

            buffers.input.setSample (0, 0, 1.0f); // L
            buffers.input.setSample (3, 0, 1.0f); // LFE, switched off
            instance.process (buffers, blockSize, &handedBack);
        });
        processThread.join();

        // Ardour keeps the bus it loaded the plug-in with; other hosts get the track's layout.
        SpeakerArrangement applied = 0;
        instance.processor->getBusArrangement (kInput, 0, applied);
        EXPECT_EQ (negotiated == kResultTrue, ! host.keepsWholeBus);
        EXPECT_EQ (SpeakerArr::getChannelCount (applied), announced);

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto peak = expected.getMagnitude (ear, 0, blockSize);
            ASSERT_GT (peak, 1e-3f);

            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (buffers.output.getSample (ear, i), gain * expected.getSample (ear, i), 1e-5f * peak)
                    << "ear " << ear << ", sample " << i;
        }

        // The layout and the speaker states stay as stored.
        const auto saved = juce::parseXML (instance.getState());
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->getStringAttribute ("ProcessorState").contains ("id=\"Channel Config\" value=\"5")) << saved->toString();
    }
}

TEST_F (RawVst3HostTest, EveryLayoutRendersEachSpeakerThroughItsOwnResponsesOnTheArrangementHostsOffer)
{
    // Each layout on the named arrangement of its width that hosts offer (9.1.6 for 16
    // channels, whose VST 3 L and R are the framework's wide pair, late in its channel order).
    // At 192 kHz nothing is resampled: an impulse on speaker k, the processing reset before
    // it, comes out as that speaker's response pair; a speaker on the left is louder in the
    // left ear, one on the right in the right ear.
    constexpr double rate = 192000.0;
    constexpr int blockSize = 2048;
    constexpr float sideOfCentre = 5.0f;  // diagram units; speakers nearer the middle have no louder ear

    for (const auto& layout : selectableLayouts())
    {
        // An Ambisonic layout's channels are no speakers; see the test after this one.
        if (layout.isAmbisonic())
            continue;

        SCOPED_TRACE (layout.name);
        const auto numSpeakers = (int) layout.speakers.size();

        plugin = std::make_unique<Instance> (*module.factory, hostContext);
        ASSERT_TRUE (plugin->isComplete());
        const auto arrangement = juce::getVst3SpeakerArrangement (host::namedChannelSet (numSpeakers));
        ASSERT_EQ (plugin->setInputArrangement (arrangement), kResultTrue);
        ASSERT_EQ (plugin->setState (makeState (toIndex (layout.id), 0.0)), kResultOk);
        ASSERT_EQ (plugin->start (rate, blockSize), kResultOk);

        AudioBuffers buffers (numSpeakers, 2, blockSize);

        for (int speaker = 0; speaker < numSpeakers; ++speaker)
        {
            SCOPED_TRACE (layout.speakers[(size_t) speaker].label);
            plugin->processor->setProcessing (false);
            plugin->processor->setProcessing (true);

            buffers.input.clear();
            buffers.input.setSample (speaker, 0, 1.0f);
            ASSERT_EQ (plugin->process (buffers, blockSize), kResultOk);

            const auto expected = speakerResponse (layout.id, speaker, blockSize);
            const auto peak = juce::jmax (expected.getMagnitude (0, 0, blockSize), expected.getMagnitude (1, 0, blockSize));
            ASSERT_GT (peak, 1e-4f);  // the LFE's low-passed response rises slowly

            for (int ear = 0; ear < 2; ++ear)
                EXPECT_LT (test::maxAbsDifference (buffers.output.getReadPointer (ear), expected.getReadPointer (ear), blockSize),
                           1e-5f * peak) << "ear " << ear;

            const auto& definition = layout.speakers[(size_t) speaker];
            const auto left = buffers.output.getRMSLevel (0, 0, blockSize);
            const auto right = buffers.output.getRMSLevel (1, 0, blockSize);

            if (definition.isLfe == 0 && definition.position.x < -sideOfCentre)
            {
                EXPECT_GT (left, right);
            }
            else if (definition.isLfe == 0 && definition.position.x > sideOfCentre)
            {
                EXPECT_GT (right, left);
            }
        }
    }
}

TEST_F (RawVst3HostTest, AnAmbisonicArrangementGetsItsLayoutAndRendersTheScene)
{
    // A host offering VST 3's Ambisonic arrangement of an order gets the Ambisonic layout of
    // that order, stored with the session; a plane wave from the left (W and Y of the scene in
    // ACN/SN3D) is louder in the left ear, one from the right in the right.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 1024;

    for (int order = 1; order <= 3; ++order)
    {
        SCOPED_TRACE (order);
        const auto numChannels = (order + 1) * (order + 1);
        plugin = std::make_unique<Instance> (*module.factory, hostContext);
        ASSERT_TRUE (plugin->isComplete());
        ASSERT_EQ (plugin->setInputArrangement (juce::getVst3SpeakerArrangement (juce::AudioChannelSet::ambisonic (order))), kResultTrue);
        test::runMessageLoop (50);
        ASSERT_EQ (plugin->start (rate, blockSize), kResultOk);

        const auto saved = juce::parseXML (plugin->getState());
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->getStringAttribute ("ProcessorState")
                         .contains ("id=\"Channel Config\" value=\"" + juce::String (toIndex (findAmbisonicLayout (order).id))))
            << saved->toString();

        AudioBuffers buffers (numChannels, 2, blockSize);

        for (const auto side : { 1.0f, -1.0f })
        {
            plugin->processor->setProcessing (false);
            plugin->processor->setProcessing (true);
            buffers.input.clear();
            buffers.input.setSample (0, 0, 1.0f);
            buffers.input.setSample (1, 0, side);
            ASSERT_EQ (plugin->process (buffers, blockSize), kResultOk);

            const auto left = buffers.output.getRMSLevel (0, 0, blockSize), right = buffers.output.getRMSLevel (1, 0, blockSize);
            EXPECT_GT (right, 1.0e-5f);
            EXPECT_GT (side * (left - right), 0.0f) << "side " << side;
        }
    }
}

TEST_F (RawVst3HostTest, ShortCallsUnderALargeDeclaredMaximumOnTheWidestBus)
{
    // What conformance checkers do: a 24-channel bus, a declared maximum of 8192 samples, and
    // then thousands of short calls. Each call costs what its own length costs (the benchmark
    // has the figures), so this finishes in moments.
    plugin->start (48000.0, 8192);
    AudioBuffers buffers (24, 2, 64);
    juce::Random random (8);

    for (int call = 0; call < 4000; ++call)
    {
        for (int channel = 0; channel < 24; ++channel)
            buffers.input.setSample (channel, 0, 0.1f * (random.nextFloat() - 0.5f));

        ASSERT_EQ (plugin->process (buffers, 64), kResultOk);
    }

    for (int ear = 0; ear < 2; ++ear)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffers.output.getSample (ear, i)));

    EXPECT_GT (buffers.output.getRMSLevel (0, 0, 64), 0.0f);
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

TEST_F (RawVst3HostTest, ASwitchSetBetweenItsValuesIsKeptAsOneWithoutAnEdit)
{
    // A host that sets "Tarn On" to 0.3 reads back 0, the value a stored state gives back, and
    // is asked to read the values again; it is never told of an edit, which it would record as
    // the user's (touch automation, undo).
    struct Handler final : IComponentHandler
    {
        tresult PLUGIN_API beginEdit (ParamID) override { ++edits; return kResultOk; }
        tresult PLUGIN_API performEdit (ParamID, ParamValue) override { ++edits; return kResultOk; }
        tresult PLUGIN_API endEdit (ParamID) override { ++edits; return kResultOk; }
        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            if ((flags & kParamValuesChanged) != 0)
                ++rereads;
            return kResultOk;
        }
        TARNWELL_TEST_UNKNOWN (IComponentHandler)

        std::atomic<int> edits { 0 }, rereads { 0 };
    } handler;

    ASSERT_EQ (plugin->controller->setComponentHandler (&handler), kResultOk);
    const auto tarnOn = plugin->parameterId ("Tarn On");

    for (const auto& [requested, kept] : { std::pair { 0.3, 0.0 }, std::pair { 0.7, 1.0 } })
    {
        const auto rereadsBefore = handler.rereads.load();
        EXPECT_EQ (plugin->controller->setParamNormalized (tarnOn, requested), kResultOk);
        EXPECT_EQ (plugin->controller->getParamNormalized (tarnOn), kept) << requested;
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return handler.rereads.load() > rereadsBefore; }, 5000)) << requested;
    }

    // A switch set to one of its own values needs nothing read again.
    const auto rereadsBefore = handler.rereads.load();
    EXPECT_EQ (plugin->controller->setParamNormalized (tarnOn, 0.0), kResultOk);
    test::runMessageLoop (200);
    EXPECT_EQ (handler.rereads.load(), rereadsBefore);
    EXPECT_EQ (handler.edits.load(), 0);

    plugin->controller->setComponentHandler (nullptr);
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

namespace velnor::vst3test
{

TEST_F (RawVst3HostTest, ATrackersMidiAndOpentrackDatagramsTurnTheHead)
{
    // A 5.1 session with head tracking on and opentrack on a port of its own. An impulse in the
    // centre speaker reaches the right ear first once the head has turned 90 degrees to the
    // left, and the left ear first once it has turned to the right. The turns come as the
    // dedicated tracker's System Exclusive (a data event), as 14-bit controllers (parameter
    // changes on the controllers the plug-in maps, as hosts deliver them), and as an opentrack
    // datagram through a real socket.
    constexpr int blockSize = 256;
    int port = 0;
    for (int candidate = 48600; candidate < 48700 && port == 0; ++candidate)
    {
        juce::DatagramSocket probe;
        if (probe.bindToPort (candidate, "127.0.0.1"))
            port = candidate;
    }
    ASSERT_NE (port, 0);

    juce::XmlElement state ("PluginState");
    state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
    state.setAttribute ("ProcessorState", "<Parameters><PARAM id=\"Channel Config\" value=\"5\"/><PARAM id=\"Tarn On\" value=\"1\"/>"
                                          "<PARAM id=\"Head Tracking\" value=\"1\"/></Parameters>");
    state.setAttribute ("ConfigState", "<ConfigState opentrackPort=\"" + juce::String (port) + "\" oscPort=\"" + juce::String (port + 1) + "\"/>");
    juce::MemoryBlock stored;
    juce::AudioProcessor::copyXmlToBinary (state, stored);

    ASSERT_EQ (plugin->setInputArrangement (SpeakerArr::k51), kResultTrue);
    ASSERT_EQ (plugin->start (48000.0, blockSize), kResultOk);
    ASSERT_EQ (plugin->setState (stored), kResultOk);

    // Which ear an impulse in the centre reaches first, after the head has had time to glide.
    const auto earAhead = [&] (const std::function<void (int block, IParameterChanges*&, IEventList*&)>& feed) -> int
    {
        AudioBuffers buffers (6, 2, blockSize);

        for (int block = 0; block < 40; ++block)
        {
            IParameterChanges* changes = nullptr;
            IEventList* events = nullptr;
            feed (block, changes, events);
            buffers.input.clear();
            EXPECT_EQ (plugin->process (buffers, blockSize, changes, events), kResultOk);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        buffers.input.clear();
        buffers.input.setSample (2, 0, 1.0f);
        plugin->process (buffers, blockSize);

        int onsets[2] = { -1, -1 };
        for (int ear = 0; ear < 2; ++ear)
            for (int i = 0; i < blockSize && onsets[ear] < 0; ++i)
                if (std::abs (buffers.output.getSample (ear, i)) > 0.05f)
                    onsets[ear] = i;

        if (onsets[0] < 0 || onsets[1] < 0 || std::abs (onsets[0] - onsets[1]) < 20)
            return -1;

        return onsets[0] < onsets[1] ? 0 : 1;
    };

    // The chain with head tracking is built while the first blocks play, later on a slow
    // machine (or under the sanitizers): the turn is asked for again until it is heard.
    const auto earAheadOnceHeard = [&] (const std::function<void (int block, IParameterChanges*&, IEventList*&)>& feed, int expected)
    {
        auto ahead = -1;
        for (int attempt = 0; attempt < 20 && ahead != expected; ++attempt)
            ahead = earAhead (feed);
        return ahead;
    };

    // 90 degrees is 3217 steps of 2^-11 rad: 0x0c91, upper 7 bits 0x19, lower 0x11; and -90
    // 0x336f, 0x66 0x6f. Hosts put a message into a data event without its F0 and F7 (as the
    // framework's own hosting does) or with them.
    EventList left, right;
    left.addSystemExclusive ({ 0x00, 0x21, 0x42, 0x40, 0x00, 0x19, 0x11, 0x00, 0x00, 0x00, 0x00 }, 10);
    right.addSystemExclusive ({ 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x66, 0x6f, 0x00, 0x00, 0x00, 0x00, 0xf7 }, 10);
    EXPECT_EQ (earAheadOnceHeard ([&] (int block, IParameterChanges*&, IEventList*& events) { events = block % 4 == 0 ? &left : nullptr; }, 1), 1)
        << "System Exclusive without F0 and F7";
    EXPECT_EQ (earAhead ([&] (int block, IParameterChanges*&, IEventList*& events) { events = block % 4 == 0 ? &right : nullptr; }), 0)
        << "System Exclusive with F0 and F7";

    // -90 degrees is a quarter of the controllers' range: 4096, upper 32, lower 0.
    auto midiMapping = query<IMidiMapping> (plugin->controller.ptr);
    ASSERT_TRUE (midiMapping);
    ParamID upper = 0, lower = 0;
    ASSERT_EQ (midiMapping->getMidiControllerAssignment (0, 0, 16, upper), kResultTrue);
    ASSERT_EQ (midiMapping->getMidiControllerAssignment (0, 0, 48, lower), kResultTrue);
    ParameterChanges controllers;
    controllers.queues.resize (2);
    controllers.queues[0].id = lower;
    controllers.queues[0].points = { { 3, 0.0 / 128.0 } };
    controllers.queues[1].id = upper;
    controllers.queues[1].points = { { 5, 32.0 / 128.0 } };
    EXPECT_EQ (earAhead ([&] (int block, IParameterChanges*& changes, IEventList*&) { changes = block % 4 == 0 ? &controllers : nullptr; }), 0)
        << "controllers";

    // Datagrams of six little-endian doubles, yaw 90.
    double values[6] = { 0.0, 0.0, 0.0, 90.0, 0.0, 0.0 };
    unsigned char datagram[48];
    for (int v = 0; v < 6; ++v)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &values[v], 8);
        for (int b = 0; b < 8; ++b)
            datagram[8 * v + b] = (unsigned char) (bits >> (8 * b));
    }

    // Sent until the plug-in listens.
    juce::DatagramSocket sender;
    EXPECT_EQ (earAheadOnceHeard ([&] (int, IParameterChanges*&, IEventList*&) { sender.write ("127.0.0.1", port, datagram, 48); }, 1), 1)
        << "opentrack";
}

} // namespace velnor::vst3test
