// The built Tarnwell.vst3, loaded through the VST 3 interface with the framework's hosting, as a
// DAW loads it.

#include "PluginHost.h"
#include "layouts/ImpulseResponseSet.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace velnor
{

using host::applyLayout;
using host::namedChannelSet;
using Set = juce::AudioChannelSet;

namespace
{
    juce::AudioProcessorParameter& parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (64) == name)
                return *parameter;

        throw std::runtime_error ("no parameter " + name.toStdString());
    }

    void selectLayout (juce::AudioPluginInstance& plugin, SpeakerLayoutID id)
    {
        parameterNamed (plugin, "Channel Config").setValueNotifyingHost ((float) toIndex (id) / (float) (numSelectableLayouts - 1));
    }

    juce::String selectedLayout (juce::AudioPluginInstance& plugin)
    {
        return parameterNamed (plugin, "Channel Config").getCurrentValueAsText();
    }

    /** Plays silence for a number of blocks. */
    void playSilence (juce::AudioPluginInstance& plugin, int numChannels, int blockSize, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
    }

    /** Plays noise while the plug-in's own message thread switches chains: every switch shows
        as a silent gap in the output. A layout chosen through a parameter reaches the plug-in
        with the first block and is switched to behind a gap. Settled means no gap began for a
        second of wall time (ten polls of the layout), however loaded the machine. */
    bool settle (juce::AudioPluginInstance& plugin, int numChannels, int blockSize)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (12);
        bool inGap = false;
        auto lastChange = juce::Time::getMillisecondCounter();
        const auto deadline = lastChange + 20000;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

            plugin.processBlock (buffer, midi);
            const auto silent = buffer.getMagnitude (0, 0, blockSize) == 0.0f && buffer.getMagnitude (1, 0, blockSize) == 0.0f;

            if (silent != inGap)
            {
                inGap = silent;
                lastChange = juce::Time::getMillisecondCounter();
            }

            if (! inGap && juce::Time::getMillisecondCounter() - lastChange > 1000)
                return true;

            host::pumpMessages (1);
        }

        return false;
    }

    std::array<std::vector<float>, 2> decodeResponse (SpeakerLayoutID layout, int channel)
    {
        const auto& resource = getImpulseResponseSet (layout)[(size_t) channel];
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));
        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()),
                 std::vector<float> (buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples()) };
    }
} // namespace

class HostedPluginTest : public ::testing::Test
{
protected:
    host::LoadedPlugin plugin = host::loadVst3 (host::defaultBundle(), 48000.0, 512);
    juce::AudioPluginInstance& instance = *plugin.instance;
};

TEST_F (HostedPluginTest, RegistrationAsTheHostSeesIt)
{
    const auto& d = plugin.description;
    EXPECT_EQ (d.name, "Tarnwell");
    EXPECT_EQ (d.manufacturerName, "Velnor");
    EXPECT_EQ (d.version, "3.4.0");
    EXPECT_EQ (d.category, "Spatial|Fx|Up-Downmix");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (instance.acceptsMidi()); // a head tracker's MIDI
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_EQ (instance.getLatencySamples(), 0);
    EXPECT_NEAR (instance.getTailLengthSeconds(), 32768.0 / 192000.0, 1e-4); // passed as samples
    EXPECT_EQ (instance.getChannelCountOfBus (true, 0), 24);
    EXPECT_EQ (instance.getChannelCountOfBus (false, 0), 2);
    EXPECT_TRUE (parameterNamed (instance, "Tarn On").isAutomatable());
    EXPECT_FALSE (parameterNamed (instance, "Channel Config").isAutomatable());
}

TEST_F (HostedPluginTest, NegotiatesLayoutsByChannelCount)
{
    for (int numIns = 1; numIns <= 24; ++numIns)
    {
        ASSERT_TRUE (applyLayout (instance, namedChannelSet (numIns), Set::stereo())) << numIns;
        EXPECT_EQ (instance.getChannelCountOfBus (true, 0), numIns);
    }

    EXPECT_TRUE (applyLayout (instance, Set::mono(), Set::stereo()));
    EXPECT_TRUE (applyLayout (instance, Set::create5point1(), Set::stereo()));
    EXPECT_TRUE (applyLayout (instance, namedChannelSet (24), namedChannelSet (24)));
    EXPECT_FALSE (applyLayout (instance, namedChannelSet (25), Set::stereo()));
    EXPECT_FALSE (applyLayout (instance, Set::stereo(), Set::mono()));
}

TEST_F (HostedPluginTest, OnlyTheFirstTwoOutputsCarrySignal)
{
    ASSERT_TRUE (applyLayout (instance, Set::create5point1(), Set::create5point1()));
    selectLayout (instance, SpeakerLayoutID::surround51);
    instance.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (settle (instance, 6, 512));

    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        block = test::makeNoise (6, 512, i);
        instance.processBlock (block, midi);
    }

    EXPECT_GT (block.getRMSLevel (0, 0, 512), 0.001f);
    EXPECT_GT (block.getRMSLevel (1, 0, 512), 0.001f);
    for (int channel = 2; channel < 6; ++channel)
        EXPECT_EQ (block.getMagnitude (channel, 0, 512), 0.0f) << channel;
}

TEST (HostedPluginChannelOrder, ASurroundChannelIsRenderedAsTheSpeakerOfItsVst3Position)
{
    // The framework orders 7.1 as L R C LFE Lss Rss Lrs Rrs, the VST 3 arrangement as
    // L R C LFE Lrs Rrs Lss Rss. The host's buffer is in the framework's order; the plug-in
    // must render each channel as the speaker at that channel's VST 3 position. At 192 kHz
    // nothing is resampled, so the output is the response itself.
    constexpr double rate = 192000.0;
    constexpr int blockSize = 1024, length = 8192;
    auto loaded = host::loadVst3 (host::defaultBundle(), rate, blockSize);
    auto& plugin = *loaded.instance;

    ASSERT_TRUE (applyLayout (plugin, Set::create7point1(), Set::stereo()));
    selectLayout (plugin, SpeakerLayoutID::surround71);
    plugin.prepareToPlay (rate, blockSize);
    ASSERT_TRUE (settle (plugin, 8, blockSize));
    ASSERT_EQ (selectedLayout (plugin), "7.1ch");

    struct Case { int hostChannel; int vst3Position; };
    for (const auto& c : { Case { 6, 4 }, Case { 4, 6 }, Case { 2, 2 } })
    {
        playSilence (plugin, 8, blockSize, 40); // flush the tail of what came before (170 ms)

        const auto input = test::makeImpulse (8, length, c.hostChannel);
        const auto output = test::renderBlocks (input, blockSize, 8, [&plugin] (auto& block)
        {
            juce::MidiBuffer midi;
            plugin.processBlock (block, midi);
        });

        const auto expected = decodeResponse (SpeakerLayoutID::surround71, c.vst3Position);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (expected[(size_t) ear].data(), length);
            const auto peak = std::max (-range.getStart(), range.getEnd());
            EXPECT_LT (test::maxAbsDifference (output.getReadPointer (ear), expected[(size_t) ear].data(), length), 1e-4f * std::max (peak, 1e-3f))
                << "host channel " << c.hostChannel << " ear " << ear;
        }
    }
}

TEST_F (HostedPluginTest, ShrinkingTheInputBusFallsBackToStereo)
{
    ASSERT_TRUE (applyLayout (instance, Set::create5point1(), Set::stereo()));
    instance.prepareToPlay (48000.0, 512);
    instance.releaseResources();
    selectLayout (instance, SpeakerLayoutID::surround51);
    host::pumpMessages (50);
    ASSERT_EQ (selectedLayout (instance), "5.1ch");

    // The framework's host hands the arrangement to the plug-in when it prepares it.
    ASSERT_TRUE (applyLayout (instance, Set::stereo(), Set::stereo()));
    instance.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (test::runMessageLoopUntil ([this] { return selectedLayout (instance) == "Stereo"; }, 2000));
}

TEST_F (HostedPluginTest, ALayoutChangeFadesOutThenInAndNeverMixesTheTwo)
{
    ASSERT_TRUE (applyLayout (instance, Set::stereo(), Set::stereo()));
    instance.prepareToPlay (48000.0, 480);
    ASSERT_TRUE (settle (instance, 2, 480));

    // Noise on the left input only: "Stereo" renders it, "LFE" (one speaker) renders it
    // through the low-pass LFE response; both sound, and a silent gap must lie between.
    juce::MidiBuffer midi;
    int block = 0;
    const auto playBlock = [&]
    {
        auto buffer = test::makeNoise (2, 480, 100 + block++);
        buffer.clear (1, 0, 480);
        instance.processBlock (buffer, midi);
        return buffer.getRMSLevel (0, 0, 480);
    };

    selectLayout (instance, SpeakerLayoutID::lfe);
    const auto changed = juce::Time::getMillisecondCounterHiRes();

    // The plug-in notices the change on its message thread and fades out over the next blocks.
    // Blocks played while no messages are handled cannot get the new chain, so once the fade
    // is under way they must end in whole blocks of silence. (With messages handled between
    // blocks the new chain may be ready before a whole silent block comes round.)
    bool sawGap = false;

    for (int attempt = 0; attempt < 100 && ! sawGap; ++attempt)
    {
        host::pumpMessages (50);

        for (int i = 0; i < 10 && ! sawGap; ++i)
            sawGap = playBlock() == 0.0f;
    }

    ASSERT_TRUE (sawGap);

    double soundingAgainAfterMs = -1.0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (juce::Time::getMillisecondCounter() < deadline && soundingAgainAfterMs < 0.0)
    {
        if (playBlock() > 0.0f)
            soundingAgainAfterMs = juce::Time::getMillisecondCounterHiRes() - changed;

        host::pumpMessages (3);
    }

    ASSERT_GT (soundingAgainAfterMs, 0.0);
    RecordProperty ("layout_change_to_sound_ms", juce::String (soundingAgainAfterMs, 1).toStdString());
}

TEST_F (HostedPluginTest, StateSurvivesASaveAndRestoreIntoANewInstance)
{
    selectLayout (instance, SpeakerLayoutID::stereo);
    parameterNamed (instance, "Master Gain").setValueNotifyingHost (0.5f);
    parameterNamed (instance, "Tarn On").setValueNotifyingHost (0.0f);
    selectLayout (instance, SpeakerLayoutID::surround51);
    host::pumpMessages (50);

    juce::MemoryBlock saved;
    instance.getStateInformation (saved);

    auto other = host::loadVst3 (host::defaultBundle(), 48000.0, 512);
    // Without its editor open, a hosted instance on Linux has a message thread of its own, so
    // this restore comes from another thread. Saved again at once, and saved again once that
    // thread has applied it, it gives back the same bytes.
    other.instance->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAtOnce;
    other.instance->getStateInformation (savedAtOnce);
    EXPECT_EQ (savedAtOnce, saved);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return selectedLayout (*other.instance) == "5.1ch"; }, 2000));
    host::pumpMessages (100);

    EXPECT_NEAR (parameterNamed (*other.instance, "Master Gain").getValue(), 0.5f, 1e-6f);
    EXPECT_EQ (parameterNamed (*other.instance, "Tarn On").getValue(), 0.0f);

    juce::MemoryBlock resaved;
    other.instance->getStateInformation (resaved);
    EXPECT_EQ (resaved, saved);
}

TEST_F (HostedPluginTest, ASwitchReadsBackWhatAStoredStateGivesBack)
{
    // Hosts may set a switch anywhere between 0 and 1. What they read back afterwards must be
    // what a stored state restores, or a session would not reopen as it was saved.
    auto& tarnOn = parameterNamed (instance, "Tarn On");

    for (const auto value : { 0.27f, 0.73f, 0.5f, 0.4999f, 1.0f, 0.0f })
    {
        tarnOn.setValue (value);

        juce::MemoryBlock saved;
        instance.getStateInformation (saved); // the host hands its pending values over first
        host::pumpMessages (20);
        const auto readBack = tarnOn.getValue();
        EXPECT_EQ (readBack, value >= 0.5f ? 1.0f : 0.0f) << value;

        tarnOn.setValue (0.61f);
        instance.setStateInformation (saved.getData(), (int) saved.getSize());
        host::pumpMessages (20);
        EXPECT_EQ (tarnOn.getValue(), readBack) << value;
    }

    // However late the plug-in's own thread gets round to the rest of a restore, a host's
    // change made after it stands, in the sound and in what is saved.
    tarnOn.setValue (0.0f);
    juce::MemoryBlock off;
    instance.getStateInformation (off);

    for (int attempt = 0; attempt < 20; ++attempt)
    {
        instance.setStateInformation (off.getData(), (int) off.getSize());
        tarnOn.setValue (1.0f);
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        host::pumpMessages (50);
        ASSERT_EQ (tarnOn.getValue(), 1.0f) << attempt;

        auto restored = host::loadVst3 (host::defaultBundle(), 48000.0, 512);
        restored.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        host::pumpMessages (20);
        ASSERT_EQ (parameterNamed (*restored.instance, "Tarn On").getValue(), 1.0f) << attempt;
    }
}

} // namespace velnor
