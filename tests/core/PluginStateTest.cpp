#include "session/ConfigProperties.h"
#include "core/PluginState.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstring>

namespace velnor
{

namespace
{
    using L = SpeakerLayoutID;

    /** Everything an instance remembers, in a comparable form. */
    struct Snapshot
    {
        bool tarnOn;
        float gainDb;
        juce::String layout;
        juce::String isDark;
        juce::String activity;

        bool operator== (const Snapshot& other) const
        {
            return tarnOn == other.tarnOn && gainDb == other.gainDb && layout == other.layout
                   && isDark == other.isDark && activity == other.activity;
        }
    };

    Snapshot snapshotOf (AudioPluginAudioProcessor& processor)
    {
        auto& parameters = processor.getApvtsManager();
        return { parameters.getBoolValue (ParameterIDs::tarnOn),
                 parameters.getValue (ParameterIDs::masterGain),
                 parameters.getValueText (ParameterIDs::channelConfig),
                 processor.getConfigState().getProperty ("isDark").toString(),
                 processor.getSpeakerActivity().toXml()->toString() };
    }

    juce::MemoryBlock saveOf (AudioPluginAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (AudioPluginAudioProcessor& processor, const void* data, size_t size)
    {
        processor.setStateInformation (data, (int) size);
        test::runMessageLoop (20);
    }

    void restore (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        restore (processor, block.getData(), block.getSize());
    }

    /** A stored block around document bytes, laid out as the plug-in writes it. */
    juce::MemoryBlock wrapBytes (const char* documentBytes)
    {
        const auto size = std::strlen (documentBytes);
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size);
        out.write (documentBytes, size);
        out.writeByte (0);
        return block;
    }

    juce::MemoryBlock wrap (const juce::String& xmlText) { return wrapBytes (xmlText.toRawUTF8()); }

    /** A state element with only some of the three parts, taken from a configured instance. */
    juce::MemoryBlock partialState (const juce::StringArray& keep, const char* version = "3.4.0")
    {
        AudioPluginAudioProcessor source;
        source.getApvtsManager().setValue (ParameterIDs::masterGain, -12.0f);
        source.getConfigState().setProperty ("isDark", true, nullptr);
        source.getSpeakerActivity().solo (L::stereo, SpeakerID::R30);

        auto state = PluginState::create (source.getConfigState(), source.getApvtsManager(), source.getSpeakerActivity());

        for (const auto* name : { "ConfigState", "ProcessorState", "SpeakerActivity" })
            if (! keep.contains (name))
                state->removeAttribute (name);

        if (version == nullptr)
            state->removeAttribute ("Velnor_Tarnwell_Version");
        else
            state->setAttribute ("Velnor_Tarnwell_Version", version);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state, block);
        return block;
    }
} // namespace

TEST (PluginState, StoredBlockLayout)
{
    AudioPluginAudioProcessor processor;
    const auto block = saveOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PluginState ")) << text.substring (0, 80);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 4);
    EXPECT_EQ (xml->getAttributeName (0), "Velnor_Tarnwell_Version");
    EXPECT_EQ (xml->getAttributeValue (0), "3.4.0");
    EXPECT_EQ (xml->getAttributeName (1), "ConfigState");
    EXPECT_EQ (xml->getAttributeName (2), "ProcessorState");
    EXPECT_EQ (xml->getAttributeName (3), "SpeakerActivity");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_TRUE (xml->getStringAttribute ("SpeakerActivity").startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SPEAKER-ACTIVITY>"));
}

TEST (PluginState, RoundTripRestoresEverything)
{
    AudioPluginAudioProcessor original;
    original.getApvtsManager().setValue (ParameterIDs::masterGain, -7.5f);
    original.getApvtsManager().setBoolValue (ParameterIDs::tarnOn, false);
    original.getApvtsManager().setChoiceIndex (ParameterIDs::channelConfig, toIndex (L::surround51));
    original.getConfigState().setProperty ("isDark", true, nullptr);
    original.getConfigState().setProperty (ConfigProperties::listenOnNetwork, true, nullptr);
    original.getSpeakerActivity().solo (L::surround51, SpeakerID::LFE);
    original.getSpeakerActivity().solo (L::surround5051, SpeakerID::HC0);

    AudioPluginAudioProcessor restored;
    restore (restored, saveOf (original));

    auto expected = snapshotOf (original);
    expected.isDark = "1"; // restored configuration values arrive as text
    EXPECT_TRUE (snapshotOf (restored) == expected);
    EXPECT_FALSE (restored.getSpeakerActivity().isActive (L::surround5051, SpeakerID::T0));
    EXPECT_TRUE ((bool) restored.getConfigState()[ConfigProperties::listenOnNetwork]);

    // A fresh instance saved and restored keeps its defaults.
    AudioPluginAudioProcessor fresh, reloaded;
    restore (reloaded, saveOf (fresh));
    const auto state = snapshotOf (reloaded);
    EXPECT_TRUE (state.tarnOn);
    EXPECT_EQ (state.gainDb, 0.0f);
    EXPECT_EQ (state.layout, "Stereo");
    EXPECT_EQ (state.isDark, "0");
    EXPECT_FALSE ((bool) reloaded.getConfigState()[ConfigProperties::listenOnNetwork]);
}

TEST (PluginState, AStoredParameterCanBeSetWithoutTouchingTheRest)
{
    AudioPluginAudioProcessor original;
    original.getApvtsManager().setValue (ParameterIDs::masterGain, -7.5f);
    original.getConfigState().setProperty ("isDark", true, nullptr);
    original.getConfigState().setProperty (ConfigProperties::listenOnNetwork, true, nullptr);
    original.getSpeakerActivity().solo (L::surround51, SpeakerID::LFE);
    auto state = PluginState::create (original.getConfigState(), original.getApvtsManager(), original.getSpeakerActivity());

    PluginState::setStoredParameter (*state, ParameterIDs::channelConfig, toIndex (L::surround222));
    PluginState::setStoredParameter (*state, ParameterIDs::masterGain, -3.0);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    AudioPluginAudioProcessor restored;
    restore (restored, block);

    EXPECT_EQ (restored.getApvtsManager().getValueText (ParameterIDs::channelConfig), "22.2ch");
    EXPECT_FLOAT_EQ (restored.getApvtsManager().getValue (ParameterIDs::masterGain), -3.0f);
    EXPECT_TRUE (restored.getApvtsManager().getBoolValue (ParameterIDs::tarnOn));
    EXPECT_EQ (restored.getConfigState().getProperty ("isDark").toString(), "1");
    EXPECT_FALSE (restored.getSpeakerActivity().isActive (L::surround51, SpeakerID::L30));

    // A state without parameters gets the one it is given; the others keep their values.
    auto bare = partialState ({ "ConfigState" });
    auto bareState = PluginState::read (bare.getData(), bare.getSize());
    ASSERT_NE (bareState, nullptr);
    PluginState::setStoredParameter (*bareState, ParameterIDs::tarnOn, 0.0);
    EXPECT_EQ (PluginState::storedParameters (*bareState).getNumChildren(), 1);
    EXPECT_EQ ((double) PluginState::storedParameters (*bareState).getChild (0).getProperty ("value"), 0.0);
}

TEST (PluginState, PartsAreRestoredIndependently)
{
    struct Case { juce::StringArray parts; bool gainRestored, skinRestored, activityRestored; };
    const Case cases[] = {
        { { "ProcessorState" }, true, false, false },
        { { "ConfigState" }, false, true, false },
        { { "SpeakerActivity" }, false, false, true },
        { { "ConfigState", "SpeakerActivity" }, false, true, true },
    };

    for (const auto& c : cases)
    {
        AudioPluginAudioProcessor processor;
        restore (processor, partialState (c.parts));

        EXPECT_EQ (processor.getApvtsManager().getValue (ParameterIDs::masterGain) == -12.0f, c.gainRestored) << c.parts.joinIntoString (",");
        EXPECT_EQ ((bool) processor.getConfigState().getProperty ("isDark"), c.skinRestored) << c.parts.joinIntoString (",");
        EXPECT_EQ (! processor.getSpeakerActivity().isActive (L::stereo, SpeakerID::L30), c.activityRestored) << c.parts.joinIntoString (",");
    }
}

TEST (PluginState, AnotherVersionIsReportedOnceAndStillRestored)
{
    const auto all = juce::StringArray ({ "ConfigState", "ProcessorState", "SpeakerActivity" });

    struct Case { const char* version; bool reported; };
    for (const auto& c : { Case { "3.3.0", true }, Case { nullptr, false }, Case { "3.4.0", false } })
    {
        AudioPluginAudioProcessor processor;
        testing::internal::CaptureStderr();
        restore (processor, partialState (all, c.version));
        const auto output = testing::internal::GetCapturedStderr();

        EXPECT_EQ (output.find ("Plugin versions are diffrent between program and stored setting.") != std::string::npos, c.reported)
            << (c.version != nullptr ? c.version : "none");
        EXPECT_EQ (processor.getApvtsManager().getValue (ParameterIDs::masterGain), -12.0f);
    }
}

TEST (PluginState, DamagedBlocksChangeNothing)
{
    AudioPluginAudioProcessor processor;
    processor.getApvtsManager().setValue (ParameterIDs::masterGain, -3.0f);
    const auto before = snapshotOf (processor);
    const auto valid = saveOf (processor);

    const char garbage[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 0x57;
    auto zeroLength = valid;
    juce::ByteOrder::littleEndianInt (zeroLength.getData());
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto hugeLength = valid;
    std::memset (static_cast<char*> (hugeLength.getData()) + 4, 0xff, 4);

    const auto deep = juce::String::repeatedString ("<a>", 200000);

    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock (garbage, 8),
        wrongMagic,
        zeroLength,
        hugeLength,
        wrap ("not xml at all"),
        wrap (deep),
        wrap ("<PluginState ConfigState=\"&lt;broken\" ProcessorState=\"\" SpeakerActivity=\"&lt;SPEAKER-ACTIVITY/&gt;\"/>"),
        wrap ("<PluginState ConfigState=\"&lt;OtherTree isDark=&quot;1&quot;/&gt;\"/>"),
        wrapBytes ("<?xml version=\"1.0\"?><PluginState ConfigState=\"&\xbb\xbb\"/>"), // not UTF-8: hung the parser
    };

    for (const auto& block : cases)
    {
        restore (processor, block);
        EXPECT_TRUE (snapshotOf (processor) == before) << block.getSize();
    }

    restore (processor, nullptr, 0);
    EXPECT_TRUE (snapshotOf (processor) == before);
}

TEST (PluginState, ParameterValuesThatAreNotNumbersTakeTheDefault)
{
    AudioPluginAudioProcessor processor;
    processor.getApvtsManager().setValue (ParameterIDs::masterGain, -3.0f);

    const juce::String parameters = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Parameters>"
                                    "<PARAM id=\"Master Gain\" value=\"nan\"/><PARAM id=\"Tarn On\" value=\"0\"/></Parameters>";
    juce::XmlElement state ("PluginState");
    state.setAttribute ("ProcessorState", parameters);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    restore (processor, block);
    EXPECT_EQ (processor.getApvtsManager().getValue (ParameterIDs::masterGain), 0.0f);
    EXPECT_FALSE (processor.getApvtsManager().getBoolValue (ParameterIDs::tarnOn));
}

TEST (PluginState, DestroyingTheInstanceBeforeThePendingRestoreIsSafe)
{
    const auto block = partialState ({ "ProcessorState" });
    {
        AudioPluginAudioProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
    test::runMessageLoop (20);
    SUCCEED();
}

TEST (PluginState, AStateSetOnTheMessageThreadIsInForceAtOnce)
{
    AudioPluginAudioProcessor processor;
    const auto before = saveOf (processor);
    const auto block = partialState ({ "ProcessorState" });
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NE (saveOf (processor), before);
}

TEST (PluginState, AStateSetOnAnotherThreadIsInForceOnceTheNextPrepareReturns)
{
    // Hosts may load a session on a thread of their own and export right after preparing:
    // the prepare applies what the message thread has not got round to yet.
    const auto block = partialState ({ "ProcessorState" });

    for (const auto messageLoopRuns : { false, true })
    {
        AudioPluginAudioProcessor processor;
        const auto before = saveOf (processor);
        std::thread host ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
        host.join();

        if (messageLoopRuns)
            test::runMessageLoop (20);
        else
            std::thread ([&] { processor.prepareToPlay (48000.0, 512); }).join();

        EXPECT_NE (saveOf (processor), before) << (messageLoopRuns ? "message loop" : "prepare");
    }
}

TEST (PluginState, AStateSetOnAnotherThreadSavesBackAsSetBeforeAndAfterItIsApplied)
{
    // A host that loads a session on its own thread and saves it again, at any moment, gets the
    // same bytes back; and what the audio path reads is the stored settings from the start.
    AudioPluginAudioProcessor source;
    source.getApvtsManager().setChoiceIndex (ParameterIDs::channelConfig, toIndex (L::surround51));
    source.getApvtsManager().setValue (ParameterIDs::masterGain, -18.0f);
    source.getApvtsManager().setBoolValue (ParameterIDs::tarnOn, false);
    source.getConfigState().setProperty ("isDark", true, nullptr);
    source.getSpeakerActivity().solo (L::surround51, SpeakerID::C);
    const auto block = saveOf (source);

    AudioPluginAudioProcessor processor;
    std::thread host ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();

    const auto& parameters = processor.getApvtsManager().getValueTreeState();
    EXPECT_EQ (parameters.getRawParameterValue (ParameterIDs::masterGain)->load(), -18.0f);
    EXPECT_EQ (parameters.getRawParameterValue (ParameterIDs::tarnOn)->load(), 0.0f);
    EXPECT_EQ (saveOf (processor), block);

    test::runMessageLoop (50);
    EXPECT_EQ (saveOf (processor), block);
    EXPECT_TRUE (snapshotOf (processor) == snapshotOf (source));
}

TEST (PluginState, AStateFromBeforeHeadTrackingRestoresWithTrackingOffFacingForwardInTheWholeRoom)
{
    // What the plug-in stored before head tracking existed: three parameters only; nor had it
    // the room's amount.
    juce::XmlElement stored ("PluginState");
    stored.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
    stored.setAttribute ("ProcessorState", "<Parameters><PARAM id=\"Master Gain\" value=\"-6.0\"/>"
                                           "<PARAM id=\"Channel Config\" value=\"5\"/><PARAM id=\"Tarn On\" value=\"1\"/></Parameters>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (stored, block);

    for (const auto onMessageThread : { true, false })
    {
        AudioPluginAudioProcessor processor;
        auto& parameters = processor.getApvtsManager();
        parameters.setBoolValue (ParameterIDs::headTracking, true);
        parameters.setValue (ParameterIDs::headYaw, 40.0f);
        parameters.setValue (ParameterIDs::headRoll, -10.0f);
        parameters.setValue (ParameterIDs::room, 30.0f);

        if (onMessageThread)
            processor.setStateInformation (block.getData(), (int) block.getSize());
        else
            std::thread ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); }).join();

        EXPECT_FALSE (parameters.getBoolValue (ParameterIDs::headTracking)) << onMessageThread;
        EXPECT_EQ (parameters.getValue (ParameterIDs::headYaw), 0.0f) << onMessageThread;
        EXPECT_EQ (parameters.getValue (ParameterIDs::headRoll), 0.0f) << onMessageThread;
        EXPECT_EQ (parameters.getValue (ParameterIDs::masterGain), -6.0f) << onMessageThread;
        EXPECT_EQ (parameters.getValue (ParameterIDs::room), 100.0f) << onMessageThread;
        test::runMessageLoop (50);
        EXPECT_FALSE (parameters.getBoolValue (ParameterIDs::headTracking)) << onMessageThread;
    }
}

TEST (PluginState, AHeadphoneCorrectionIsKeptWithTheSessionAndSwitchedOffIsNoCorrectionToTheBit)
{
    const juce::TemporaryFile file (".txt");
    file.getFile().replaceWithText ("Preamp: -4 dB\nFilter 1: ON PK Fc 1000 Hz Gain 6 dB Q 1\n");

    test::ProcessorHarness source;
    source.prepare (48000.0, 256);
    ASSERT_TRUE (source.processor.getHeadphoneEq().choose (file.getFile()));
    const auto digest = source.processor.getHeadphoneEq().getCorrection()->getDigest();
    const auto block = saveOf (source.processor);

    for (const auto onMessageThread : { true, false })
    {
        AudioPluginAudioProcessor processor;

        if (onMessageThread)
            processor.setStateInformation (block.getData(), (int) block.getSize());
        else
            std::thread ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); }).join();

        // In force before the message thread gets to the rest.
        ASSERT_NE (processor.getHeadphoneEq().getCorrection(), nullptr) << onMessageThread;
        EXPECT_EQ (processor.getHeadphoneEq().getCorrection()->getDigest(), digest);
        test::runMessageLoop (50);
        EXPECT_EQ (processor.getConfigState()[ConfigProperties::headphoneEqDigest].toString(), digest);
    }

    // The same noise through an instance without a correction, one with the correction switched
    // off and one with it on.
    test::ProcessorHarness none, off, on;

    for (auto* harness : { &none, &off, &on })
    {
        harness->prepare (48000.0, 256);

        if (harness != &none)
            restore (harness->processor, block);

        harness->setParameter (ParameterIDs::headphoneEq, harness == &off ? 0.0f : 1.0f);
        ASSERT_TRUE (harness->settle());
    }

    const auto noise = test::makeNoise (2, 256 * 8, 17);
    std::array<juce::AudioBuffer<float>, 3> outputs;
    test::ProcessorHarness* harnesses[] = { &none, &off, &on };

    for (size_t i = 0; i < 3; ++i)
        outputs[i] = test::renderBlocks (noise, 256, 2, [&] (juce::AudioBuffer<float>& b) { harnesses[i]->process (b); });

    for (int ear = 0; ear < 2; ++ear)
    {
        EXPECT_EQ (std::memcmp (outputs[0].getReadPointer (ear), outputs[1].getReadPointer (ear), sizeof (float) * (size_t) noise.getNumSamples()), 0);
        EXPECT_GT (test::maxAbsDifference (outputs[0].getReadPointer (ear), outputs[2].getReadPointer (ear), noise.getNumSamples()), 0.01f);
    }
}

TEST (PluginState, AStateFromBeforeHeadphoneCorrectionsHasNone)
{
    AudioPluginAudioProcessor processor;
    const juce::TemporaryFile file (".txt");
    file.getFile().replaceWithText ("Preamp: -4 dB");
    ASSERT_TRUE (processor.getHeadphoneEq().choose (file.getFile()));
    processor.getApvtsManager().setBoolValue (ParameterIDs::headphoneEq, false);

    restore (processor, partialState ({ "ConfigState", "ProcessorState", "SpeakerActivity" }));
    EXPECT_EQ (processor.getHeadphoneEq().getCorrection(), nullptr);
    EXPECT_TRUE (processor.getApvtsManager().getBoolValue (ParameterIDs::headphoneEq));
    EXPECT_TRUE (processor.getHeadphoneEq().getProblem().isEmpty());
}

TEST (PluginState, RandomDamageNeverBreaksTheInstance)
{
    AudioPluginAudioProcessor source;
    source.getApvtsManager().setValue (ParameterIDs::masterGain, -6.0f);
    source.getSpeakerActivity().solo (L::surround51, SpeakerID::C);
    const auto valid = saveOf (source);

    juce::Random random (2026);
    AudioPluginAudioProcessor processor;

    for (int round = 0; round < 40; ++round)
    {
        for (int i = 0; i < 25; ++i)
        {
            auto block = valid;
            auto* bytes = static_cast<juce::uint8*> (block.getData());

            switch (random.nextInt (5))
            {
                case 0: block.setSize ((size_t) random.nextInt ((int) block.getSize())); break;
                case 1: for (int k = 0; k < 1 + random.nextInt (8); ++k) bytes[random.nextInt ((int) block.getSize())] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                case 2: juce::ByteOrder::littleEndianInt (bytes); juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0);
                        { const auto length = (juce::uint32) random.nextInt (); std::memcpy (bytes + 4, &length, 4); } break;
                case 3:
                {
                    const auto padding = juce::String::repeatedString ("x", random.nextInt (100000));
                    block.append (padding.toRawUTF8(), padding.getNumBytesAsUTF8());
                    break;
                }
                default:
                {
                    auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) block.getSize() - 9);
                    const auto at = random.nextInt (text.length());
                    text = text.substring (0, at) + "=\"" + juce::String::repeatedString ("&#9999;", random.nextInt (20000)) + text.substring (at);
                    block = wrap (text);
                    break;
                }
            }

            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        test::runMessageLoop (5);

        // Whatever was applied, the instance stays usable and its parameters sane.
        const auto gain = processor.getApvtsManager().getValue (ParameterIDs::masterGain);
        ASSERT_TRUE (std::isfinite (gain) && gain >= -48.0f && gain <= 12.0f) << gain;
        ASSERT_TRUE (findLayoutByName (processor.getApvtsManager().getValueText (ParameterIDs::channelConfig)).id != L::invalid);
        ASSERT_GT (saveOf (processor).getSize(), 9u);
    }
}

} // namespace velnor
