#include "support/ProcessorHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <thread>

namespace velnor
{

using test::ProcessorHarness;
using Set = juce::AudioChannelSet;

namespace
{
    juce::AudioBuffer<float> constantBlock (int numChannels, int numSamples, const std::vector<float>& values)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        for (int channel = 0; channel < (int) values.size(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), values[(size_t) channel], numSamples);
        return buffer;
    }

    juce::Array<float> inputLevelsAfter (ProcessorHarness& harness, const juce::AudioBuffer<float>& block)
    {
        // The meters publish a peak per window; a window that holds any of this constant signal
        // reads exactly its level. Keep feeding it until the meters have published one.
        juce::Array<float> levels;
        test::runMessageLoopUntil ([&]
        {
            auto copy = block;
            harness.process (copy);
            test::runMessageLoop (10);
            harness.processor.getLevelProvider().getInputLevels (levels);
            return ! levels.isEmpty() && levels[0] > 0.0f;
        }, 10000);

        return levels;
    }
} // namespace

TEST (PluginProcessor, DeclaresItsBusesAndRegistration)
{
    AudioPluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tarnwell");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 24);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 32768.0 / 192000.0, 1e-12); // the responses' length
    EXPECT_TRUE (processor.acceptsMidi()); // a head tracker's MIDI
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (PluginProcessor, AcceptsLayoutsByChannelCount)
{
    AudioPluginAudioProcessor processor;

    struct Case { int numIns, numOuts; bool accepted; };
    const Case cases[] = {
        { 1, 2, true }, { 2, 2, true }, { 6, 2, true }, { 24, 2, true }, { 24, 24, true }, { 2, 24, true },
        { 25, 2, false }, { 2, 1, false }, { 0, 2, false }, { 2, 25, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::discreteChannels (c.numIns));
        layout.outputBuses.add (Set::discreteChannels (c.numOuts));
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted) << c.numIns << " in, " << c.numOuts << " out";
    }
}

TEST (PluginProcessor, TheChainSeesTheHostsVst3ChannelOrder)
{
    // The framework orders 7.1 as L R C LFE Lss Rss Lrs Rrs; the VST 3 arrangement as
    // L R C LFE Lrs Rrs Lss Rss. The chain and its layouts see the VST 3 order.
    ProcessorHarness harness (Set::create7point1());
    harness.setLayout (SpeakerLayoutID::surround71);
    harness.prepare();
    ASSERT_TRUE (harness.settle());

    const auto levels = inputLevelsAfter (harness, constantBlock (8, 480, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f }));
    const std::vector<float> expected { 0.1f, 0.2f, 0.3f, 0.4f, 0.7f, 0.8f, 0.5f, 0.6f };

    ASSERT_EQ (levels.size(), 8);
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_NEAR (levels[channel], expected[(size_t) channel], 1e-6f) << channel;
}

TEST (PluginProcessor, MonoInputGivesTheChainASilentSecondChannel)
{
    ProcessorHarness harness (Set::mono());
    harness.prepare();
    ASSERT_TRUE (harness.settle());

    const auto levels = inputLevelsAfter (harness, constantBlock (2, 480, { 0.5f, 0.9f }));
    ASSERT_EQ (levels.size(), 2);
    EXPECT_NEAR (levels[0], 0.5f, 1e-6f);
    EXPECT_EQ (levels[1], 0.0f);
}

TEST (PluginProcessor, ClipsAtExactlyTwoAndSilencesExtraOutputs)
{
    ProcessorHarness harness (Set::stereo(), Set::create5point1());
    harness.setParameter (ParameterIDs::tarnOn, 0.0f);
    harness.setParameter (ParameterIDs::masterGain, 12.0f); // factor 2
    harness.prepare();
    ASSERT_TRUE (harness.settle());

    auto block = constantBlock (6, 480, { 1.5f, -1.5f, 0.7f, 0.7f, 0.7f, 0.7f });
    harness.process (block);

    for (int i : { 0, 239, 479 })
    {
        EXPECT_EQ (block.getSample (0, i), 2.0f);
        EXPECT_EQ (block.getSample (1, i), -2.0f);
    }

    for (int channel = 2; channel < 6; ++channel)
        EXPECT_EQ (block.getMagnitude (channel, 0, 480), 0.0f) << channel;
}

TEST (PluginProcessor, AHostBlockLongerThanPreparedIsRenderedWholeLikeItsPieces)
{
    // Some hosts send more than they declared. The block is rendered whole: the same as the
    // same audio in blocks of the declared size, on a second instance.
    ProcessorHarness whole (Set::create5point1(), Set::quadraphonic());
    ProcessorHarness pieces (Set::create5point1(), Set::quadraphonic());

    for (auto* harness : { &whole, &pieces })
    {
        harness->setLayout (SpeakerLayoutID::surround51);
        harness->prepare (48000.0, 256);
        ASSERT_TRUE (harness->settle());
    }

    const auto input = test::makeNoise (6, 3 * 512, 21);

    int start = 0;

    for (const auto length : { 512, 700, 324 })
    {
        juce::AudioBuffer<float> atOnce (6, length), inPieces (6, length);

        for (int channel = 0; channel < 6; ++channel)
        {
            atOnce.copyFrom (channel, 0, input, channel, start, length);
            inPieces.copyFrom (channel, 0, input, channel, start, length);
        }

        whole.process (atOnce);

        for (int offset = 0; offset < length; offset += 256)
        {
            const auto n = juce::jmin (256, length - offset);
            juce::AudioBuffer<float> piece (inPieces.getArrayOfWritePointers(), 6, offset, n);
            pieces.process (piece);
        }

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (test::maxAbsDifference (atOnce.getReadPointer (channel), inPieces.getReadPointer (channel), length), 0.0f)
                << length << " samples, ear " << channel;

        EXPECT_GT (atOnce.getRMSLevel (0, 0, length), 0.0f);

        for (int channel = 2; channel < 4; ++channel)
            EXPECT_EQ (atOnce.getMagnitude (channel, 0, length), 0.0f) << channel;

        start += length;
    }
}

TEST (PluginProcessor, ProcessingBeforePrepareOutputsSilence)
{
    AudioPluginAudioProcessor processor;
    auto block = constantBlock (24, 64, std::vector<float> (24, 0.5f));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    for (int channel = 0; channel < 24; ++channel)
        EXPECT_EQ (block.getMagnitude (channel, 0, 64), 0.0f);
}

} // namespace velnor

namespace velnor
{

TEST (PluginProcessor, AStoredOwnRoomPlaysFromTheFirstBlockWhereverTheStateArrives)
{
    // A session with the listener's own room, saved and restored by another instance, from the
    // message thread and from a host's thread: the room is there before the message thread
    // gets to anything, the tail is as long as its responses, and a state from before own rooms
    // plays the built-in room.
    const test::ScratchFolder scratch ("tarnwell-stored-room");
    const auto room = scratch.folder.getChildFile ("studio");
    room.createDirectory();

    for (const auto* name : { "L30.wav", "R30.wav" })
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (room.getChildFile (name).createOutputStream().release(),
                                                                              48000.0, 2, 32, {}, 0));
        auto taps = test::makeNoise (2, 24000, name[0], 0.01f);
        taps.setSample (0, 100, 0.5f);
        taps.setSample (1, 110, 0.5f);
        writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
    }

    juce::MemoryBlock saved, before;
    {
        ProcessorHarness original;
        original.processor.getStateInformation (before);
        auto& session = original.processor.getOwnRoom();
        session.choose (room);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! session.isLoading(); }, 20000));
        ASSERT_NE (session.getRoom(), nullptr) << session.getProblem();
        EXPECT_NEAR (original.processor.getTailLengthSeconds(), 0.5 - 110.0 / 48000.0 + 0.001, 0.001);
        original.processor.getStateInformation (saved);
    }

    for (const auto onHostThread : { false, true })
    {
        ProcessorHarness restored;
        EXPECT_EQ (restored.processor.getOwnRoom().getRoom(), nullptr);

        if (onHostThread)
            std::thread ([&] { restored.processor.setStateInformation (saved.getData(), (int) saved.getSize()); }).join();
        else
            restored.processor.setStateInformation (saved.getData(), (int) saved.getSize());

        const auto stored = restored.processor.getOwnRoom().getRoom();
        ASSERT_NE (stored, nullptr) << "host thread " << onHostThread;
        EXPECT_EQ (stored->getName(), "studio");
        EXPECT_GT (restored.processor.getTailLengthSeconds(), 0.45);

        test::runMessageLoop (50);
        restored.processor.setStateInformation (before.getData(), (int) before.getSize());
        test::runMessageLoop (50);
        EXPECT_EQ (restored.processor.getOwnRoom().getRoom(), nullptr);
        EXPECT_NEAR (restored.processor.getTailLengthSeconds(), BinauralRenderer::responseSeconds, 1.0e-9);
    }
}

} // namespace velnor
