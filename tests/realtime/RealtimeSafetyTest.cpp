// The audio thread never allocates: every block the plug-in processes is watched by a guard
// that counts the heap allocations made during the call.

#include "AllocationGuard.h"
#include "support/ProcessorHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace velnor
{

using test::AllocationGuard;
using test::ProcessorHarness;

namespace
{
    /** Processes one block of noise and returns the allocations made while doing so. */
    size_t allocationsInBlock (ProcessorHarness& harness, juce::AudioBuffer<float>& buffer, int numSamples, juce::Random& random,
                               juce::MidiBuffer midi = {})
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);

        AllocationGuard guard;
        harness.processor.processBlock (block, midi);
        return guard.count();
    }

    /** A parameter change delivered the way a VST 3 host's automation arrives: on the audio
        thread, just before the block, with the parameter's listeners told at once. */
    void automate (juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        parameter.setValue (normalisedValue);
        parameter.sendValueChangedMessageToListeners (normalisedValue);
    }

    /** The normalised value of a layout in "Channel Config". */
    float channelConfigValue (SpeakerLayoutID layout)
    {
        return (float) toIndex (layout) / (float) (numSelectableLayouts - 1);
    }
} // namespace

TEST (RealtimeSafety, TheGuardSeesAllocations)
{
    AllocationGuard guard;
    auto allocated = std::make_unique<std::vector<float>> (100);
    EXPECT_EQ (guard.count(), 2u);

    juce::HeapBlock<float> block (100);
    block.realloc (1000);
    EXPECT_EQ (guard.count(), 4u);
}

TEST (RealtimeSafety, NoAllocationInAnyLayoutBlockSizeOrRendererState)
{
    const int blockSizes[] = { 1, 7, 64, 480, 512, 1024, 4096 };
    juce::Random random (42);

    for (int layout = 0; layout < numSelectableLayouts; ++layout)
    {
        const auto& definition = findLayout (toLayoutId (layout));
        ProcessorHarness harness (juce::AudioChannelSet::canonicalChannelSet ((int) definition.speakers.size()));
        harness.setLayout (definition.id);
        harness.prepare (48000.0, 4096);
        ASSERT_TRUE (harness.settle()) << definition.name;

        juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 4096);

        for (const auto tarnOn : { 1.0f, 0.0f })
        {
            harness.setParameter (ParameterIDs::tarnOn, tarnOn);

            // Speakers fading: one solo starts fades on every other channel.
            harness.processor.getSpeakerActivity().solo (definition.id, definition.speakers.front().id);

            for (const auto blockSize : blockSizes)
                for (int repeat = 0; repeat < 2; ++repeat)
                    EXPECT_EQ (allocationsInBlock (harness, buffer, blockSize, random), 0u)
                        << definition.name << ", " << blockSize << " samples, Tarn On " << tarnOn;

            // A new length on every call, anywhere from 1 to the prepared maximum.
            for (int call = 0; call < 64; ++call)
            {
                const auto length = random.nextInt ({ 1, 4097 });
                EXPECT_EQ (allocationsInBlock (harness, buffer, length, random), 0u)
                    << definition.name << ", ragged call of " << length << " samples, Tarn On " << tarnOn;
            }

            harness.processor.getSpeakerActivity().toggleSolo (definition.id, definition.speakers.front().id);
        }
    }
}

TEST (RealtimeSafety, NoAllocationThroughAWholeLayoutSwitch)
{
    ProcessorHarness harness (juce::AudioChannelSet::create7point1point4());
    harness.prepare (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 256);
    juce::Random random (7);
    harness.setLayout (SpeakerLayoutID::surround714Tp45);

    // Fade-out, silence while the chain is rebuilt on the message thread, fade-in.
    bool sawWaiting = false;
    const auto switched = test::runMessageLoopUntil ([&]
    {
        EXPECT_EQ (allocationsInBlock (harness, buffer, 256, random), 0u);
        sawWaiting = sawWaiting || harness.processor.getMainChain().getSwitchState() == ChainSwitcher::State::silent;
        return sawWaiting && harness.isSettledOnSelectedLayout();
    }, 5000);

    ASSERT_TRUE (switched);

    for (int block = 0; block < 30; ++block)
        EXPECT_EQ (allocationsInBlock (harness, buffer, 256, random), 0u);
}

TEST (RealtimeSafety, NoAllocationWhenARestoredStateSwitchesTheLayoutMidStream)
{
    // The stored layout is handed to the audio thread, which swaps it in at its next block.
    ProcessorHarness stored (juce::AudioChannelSet::create7point1point4());
    stored.setLayout (SpeakerLayoutID::surround714Tp45);
    juce::MemoryBlock state;
    stored.processor.getStateInformation (state);

    ProcessorHarness harness (juce::AudioChannelSet::create7point1point4());
    harness.prepare (48000.0, 512);
    ASSERT_TRUE (harness.settle());

    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 512);
    juce::Random random (3);

    for (int call = 0; call < 20; ++call)
        EXPECT_EQ (allocationsInBlock (harness, buffer, random.nextInt ({ 1, 513 }), random), 0u);

    harness.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (allocationsInBlock (harness, buffer, 512, random), 0u);

    EXPECT_EQ (harness.processor.getMainChain().getChainLayout(), SpeakerLayoutID::surround714Tp45);
    EXPECT_TRUE (harness.processor.getMainChain().isSettled());

    for (int call = 0; call < 20; ++call)
    {
        EXPECT_EQ (allocationsInBlock (harness, buffer, random.nextInt ({ 1, 513 }), random), 0u);
        test::runMessageLoop (2); // the replaced chain is freed over there
    }
}

TEST (RealtimeSafety, NoAllocationWithTheEditorOpenWhileTheHostAutomates)
{
    // Hosts automate parameters from the audio thread, right before the block; the editor shows
    // them, but nothing of it may run on that thread.
    ProcessorHarness harness (juce::AudioChannelSet::create5point1());
    harness.setLayout (SpeakerLayoutID::surround51);
    harness.prepare (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    std::unique_ptr<juce::AudioProcessorEditor> editor (harness.processor.createEditor());
    editor->setVisible (true);

    auto& parameters = harness.processor.getParameters();
    auto& tarnOn = *parameters[ParameterIDs::tarnOnIndex];
    auto& masterGain = *parameters[ParameterIDs::masterGainIndex];
    const auto& speakers = findLayout (SpeakerLayoutID::surround51).speakers;

    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 256);
    juce::MidiBuffer midi;
    juce::Random random (9);

    for (int block = 0; block < 300; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

        {
            // The framework's parameter state posts one message per change to the message
            // thread, which on Linux may allocate; nothing of the editor may add to it.
            AllocationGuard guard;
            automate (masterGain, random.nextFloat());
            EXPECT_LE (guard.count(), 1u) << "block " << block;
        }

        if (block % 25 == 0)
        {
            AllocationGuard guard;
            automate (tarnOn, tarnOn.getValue() < 0.5f ? 1.0f : 0.0f);
            EXPECT_LE (guard.count(), 1u) << "block " << block;
        }

        {
            AllocationGuard guard;
            harness.processor.processBlock (buffer, midi);
            EXPECT_EQ (guard.count(), 0u) << "block " << block;
        }

        // Meanwhile the message thread redraws the editor and the user clicks speakers.
        if (block % 20 == 0)
        {
            harness.processor.getSpeakerActivity().toggleSolo (SpeakerLayoutID::surround51, speakers[(size_t) (block / 20) % speakers.size()].id);
            editor->createComponentSnapshot (editor->getLocalBounds());
        }

        test::runMessageLoop (2);
    }
}

TEST (RealtimeSafety, NoAllocationWhenTheHostChangesAnyParameterFromTheAudioThread)
{
    // Hosts may send any parameter, the layout included, from inside their process call; what
    // listens to it there only takes note, and the message thread does the work.
    ProcessorHarness harness (juce::AudioChannelSet::create7point1point4());
    harness.prepare (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    auto& parameters = harness.processor.getParameters();
    auto& channelConfig = *parameters[ParameterIDs::channelConfigIndex];
    const SpeakerLayoutID layouts[] = { SpeakerLayoutID::surround51, SpeakerLayoutID::surround714Tp45,
                                        SpeakerLayoutID::stereo, SpeakerLayoutID::lcr };

    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 256);
    juce::Random random (11);
    int changes = 0;

    const auto switched = test::runMessageLoopUntil ([&]
    {
        {
            AllocationGuard guard;

            for (auto* parameter : parameters)
                if (parameter != &channelConfig)
                    automate (*parameter, random.nextFloat());

            if (random.nextInt (20) == 0 && changes < 8)
                automate (channelConfig, channelConfigValue (layouts[(size_t) changes++ % 4]));

            EXPECT_EQ (guard.count(), 0u);
        }

        EXPECT_EQ (allocationsInBlock (harness, buffer, 256, random), 0u);
        return changes == 8 && harness.isSettledOnSelectedLayout();
    }, 20000);

    ASSERT_TRUE (switched);
    EXPECT_EQ (harness.processor.getMainChain().getChainLayout(), SpeakerLayoutID::lcr);
}

TEST (RealtimeSafety, NoAllocationWhileTheHeadMoves)
{
    // The direct sounds of 22.2, and a third-order scene's rotation, follow a head that keeps
    // turning, from the host's parameters and from a tracker's orientation, in calls of every
    // length; the scene's normalisation and the room's amount change on the way.
    for (const auto layout : { SpeakerLayoutID::surround222, SpeakerLayoutID::ambisonic3 })
    {
        SCOPED_TRACE (findLayout (layout).name);
        ProcessorHarness harness (juce::AudioChannelSet::discreteChannels (24));
        harness.setLayout (layout);
        harness.setParameter (ParameterIDs::headTracking, 1.0f);
        harness.prepare (48000.0, 512);
        ASSERT_TRUE (harness.settle());

        auto& parameters = harness.processor.getParameters();
        juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 512);
        juce::Random random (13);
        double seconds = 0.0;

        for (int call = 0; call < 600; ++call)
        {
            const auto length = random.nextInt ({ 1, 513 });
            seconds += length / 48000.0;

            if (call == 200)
                harness.processor.getAmbisonicInput().setNormalisation (AmbisonicNormalisation::n3d);

            {
                AllocationGuard guard;
                automate (*parameters[ParameterIDs::headYawIndex], (float) std::fmod (0.5 + seconds, 1.0));
                automate (*parameters[ParameterIDs::headPitchIndex], 0.5f + 0.1f * (float) std::sin (seconds * 4.0));
                automate (*parameters[ParameterIDs::headRollIndex], 0.5f + 0.05f * (float) std::sin (seconds * 3.0));
                automate (*parameters[ParameterIDs::roomIndex], call < 500 ? 0.5f + 0.5f * (float) std::cos (seconds * 5.0) : 1.0f);

                if (call >= 300 && call < 450)
                    harness.processor.getHeadTracking().setTrackerOrientation (TrackerInput::osc, Rotation::fromYawPitchRoll (180.0 * seconds, 5.0, -3.0),
                                                                               juce::Time::getMillisecondCounter());

                EXPECT_EQ (guard.count(), 0u) << "call " << call;
            }

            // Then a tracker's MIDI through the host: controllers, and its System Exclusive stream.
            juce::MidiBuffer midi;

            if (call >= 450)
            {
                const auto yaw = (int) (8192 + 4000 * std::sin (seconds));
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 16, yaw >> 7), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 48, yaw & 127), 0);
                const std::uint8_t sysex[] = { 0xf0, 0x00, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf7 };
                midi.addEvent (sysex, (int) sizeof (sysex), juce::jmax (0, length - 1));
            }

            EXPECT_EQ (allocationsInBlock (harness, buffer, length, random, midi), 0u) << "call " << call << " of " << length;
        }
    }
}

} // namespace velnor

namespace velnor
{

TEST (RealtimeSafety, NoAllocationWhileTheHeadphoneCorrectionIsSwitchedAndReplaced)
{
    // A parametric correction and a FIR one chosen in turn while audio runs, and the host
    // switching "Headphone EQ" on and off, in calls of every length: the fades run on the audio
    // thread, the filters are built and freed elsewhere.
    ProcessorHarness harness (juce::AudioChannelSet::discreteChannels (6));
    harness.setLayout (SpeakerLayoutID::surround51);
    harness.prepare (48000.0, 512);
    ASSERT_TRUE (harness.settle());

    const juce::TemporaryFile parametric (".txt"), response (".wav");
    parametric.getFile().replaceWithText ("Preamp: -3 dB\nFilter 1: ON PK Fc 1000 Hz Gain 4 dB Q 1\nGraphicEQ: 20 2; 20000 -2\n");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (response.getFile().createOutputStream().release(), 44100.0, 2, 32, {}, 0));
        auto taps = test::makeNoise (2, 20000, 3, 0.1f);
        writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
    }

    auto& session = harness.processor.getHeadphoneEq();
    auto& parameters = harness.processor.getParameters();
    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 512);
    juce::Random random (17);

    for (int call = 0; call < 600; ++call)
    {
        if (call % 100 == 0)
        {
            ASSERT_TRUE (session.choose (call % 200 == 0 ? parametric.getFile() : response.getFile())) << session.getProblem();
        }

        if (call % 37 == 0)
        {
            AllocationGuard guard;
            automate (*parameters[ParameterIDs::headphoneEqIndex], (call / 37) % 2 == 0 ? 0.0f : 1.0f);
            EXPECT_EQ (guard.count(), 0u) << "call " << call;
        }

        const auto length = random.nextInt ({ 1, 513 });
        EXPECT_EQ (allocationsInBlock (harness, buffer, length, random), 0u) << "call " << call << " of " << length;
    }
}

} // namespace velnor

namespace velnor
{

TEST (RealtimeSafety, NoAllocationWhileTheListenersOwnRoomIsSwitched)
{
    // Two rooms, folders of WAV files, chosen in turn while audio runs, then the built-in room
    // again, with head tracking on and "Room" below the whole room: each is read by the set
    // reader and the chain rebuilt off the audio thread, faded over like a new layout.
    const test::ScratchFolder scratch ("tarnwell-rooms");
    const auto writeRoom = [&] (const juce::String& name, int seed)
    {
        const auto folder = scratch.folder.getChildFile (name);
        folder.createDirectory();

        for (const auto* file : { "L30.wav", "R30.wav", "C.wav", "az+110_el+00.wav", "az-110_el+00.wav" })
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (folder.getChildFile (file).createOutputStream().release(),
                                                                                      44100.0, 2, 32, {}, 0));
            auto taps = test::makeNoise (2, 9000, seed++, 0.02f);
            taps.setSample (0, 200, 0.5f);
            taps.setSample (1, 210, 0.4f);
            writer->writeFromAudioSampleBuffer (taps, 0, taps.getNumSamples());
        }

        return folder;
    };

    ProcessorHarness harness (juce::AudioChannelSet::discreteChannels (6));
    harness.setLayout (SpeakerLayoutID::surround51);
    harness.setParameter (ParameterIDs::headTracking, 1.0f);
    harness.setParameter (ParameterIDs::room, 60.0f);
    harness.prepare (48000.0, 256);
    ASSERT_TRUE (harness.settle());

    auto& session = harness.processor.getOwnRoom();
    juce::AudioBuffer<float> buffer (harness.numBufferChannels(), 256);
    juce::Random random (19);

    for (const auto& room : { writeRoom ("studio", 1), writeRoom ("control room", 40), juce::File() })
    {
        const auto before = session.getRoom();

        if (room == juce::File())
            session.useBuiltIn();
        else
            session.choose (room);

        const auto switched = test::runMessageLoopUntil ([&]
        {
            EXPECT_EQ (allocationsInBlock (harness, buffer, random.nextInt ({ 1, 257 }), random), 0u) << room.getFileName();
            return ! session.isLoading() && session.getRoom() != before && harness.isSettledOnSelectedLayout();
        }, 20000);

        ASSERT_TRUE (switched) << room.getFileName() << ": " << session.getProblem();
        EXPECT_EQ (session.getRoom() != nullptr, room != juce::File());

        for (int block = 0; block < 30; ++block)
            EXPECT_EQ (allocationsInBlock (harness, buffer, 256, random), 0u);
    }
}

} // namespace velnor
