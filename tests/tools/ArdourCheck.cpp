// Renders speaker signals through Ardour 7.3, the DAW Debian 12 ships, and expects what the
// offline renderer makes of the same input, layout, gain and speaker states: one session per
// track width (2, 6, 12 and 24 channels) and plug-in format (VST 3 and LV2), the layout set
// through the plug-in's stored state, exported faster than real time with ardour7-export right
// after the session loads. The 24-channel session is then exported again and again: no export
// may crash, and every one must agree.
//
// Through LV2 as through VST 3, Ardour gives the plug-in all 24 inputs and feeds the track's
// channels to the first of them (LV2 ports are fixed, so the plug-in cannot learn the width).
//
// Run by scripts/ardour-check.sh, not by ctest: it takes a few minutes.
//
// Ardour 7.3's exporter sometimes deadlocks at the start of an export (its main thread waits for
// its disk thread while holding a lock that thread needs). Such an export is killed after
// TARNWELL_ARDOUR_TIMEOUT seconds (40) and run again, and the output says so.
//
// Ardour 7.3 also crashes on its own in some exports of these sessions (heap corruption found when
// it frees its export channels, or a segmentation fault), with the plug-in removed from the
// session as well: on this machine about one export in four of the 6-channel session without the
// plug-in crashes, and one in eight of the 24-channel one, as Ardour tears down its export graph
// and channels. An export that crashes fails the check unless the same session without the
// plug-in, exported up to 100 times, crashes too (at those rates 100 clean exports in a row would
// happen less than once in half a million); only then is the crash put down to Ardour, said so in
// the output, and the export run again.
//
// Environment: TARNWELL_ARDOUR_REPEATS (exports of the 24-channel session, 10 by default),
// TARNWELL_ARDOUR_TIMEOUT, TARNWELL_ARDOUR_KEEP=1 keeps the scratch folder.
//
// Compile definitions (string literals): TARNWELL_RENDER_PROGRAM, TARNWELL_VST3_BUNDLE,
// TARNWELL_LV2_BUNDLE, TARNWELL_ARDOUR_SCRIPTS (the folder of create-session.lua).

#include "layouts/SpeakerLayoutCatalogue.h"
#include "support/TestUtilities.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace velnor
{

namespace
{
    constexpr double sampleRate = 48000.0;

    // Exports of a session without the plug-in that must all survive before a crash with the
    // plug-in is blamed on it.
    constexpr int bareExportAttempts = 100;
    constexpr int inputFrames = 48000;
    constexpr int tailFrames = 8192;    // the responses' length at 48 kHz
    constexpr float tolerance = 1.0e-5f; // of the reference's peak

    // Ardour's own programs, from the Debian package.
    const juce::File ardourLua ("/usr/bin/ardour7-lua");
    const juce::File ardourExport ("/usr/bin/ardour7-export");
    const juce::File ardourScanner ("/usr/lib/ardour7/ardour-vst3-scanner");

    int environmentInt (const char* name, int fallback)
    {
        const auto text = juce::SystemStats::getEnvironmentVariable (name, {});
        return text.containsOnly ("0123456789") && text.isNotEmpty() ? text.getIntValue() : fallback;
    }

    struct Run
    {
        int exitCode = -1;      // 128 + n for a program ended by signal n
        bool timedOut = false;
        double seconds = 0.0;
        juce::String output;
    };

    /** Runs a command with HOME set to home, its output in a log file, ended (TERM, then KILL)
        after timeoutSeconds. */
    Run run (const juce::File& home, const juce::StringArray& command, int timeoutSeconds)
    {
        const auto log = home.getParentDirectory().getNonexistentChildFile ("host", ".log");
        juce::StringArray wrapped { "/bin/sh", "-c",
                                    "home=\"$0\"; log=\"$1\"; limit=\"$2\"; shift 2; "
                                    "HOME=\"$home\" timeout -k 10 \"$limit\" \"$@\" > \"$log\" 2>&1 < /dev/null; "
                                    "echo \"exit status $?\" >> \"$log\"",
                                    home.getFullPathName(), log.getFullPathName(), juce::String (timeoutSeconds) };
        wrapped.addArray (command);

        Run result;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        juce::ChildProcess process;

        if (! process.start (wrapped, 0))
        {
            result.output = "could not start " + command[0];
            return result;
        }

        process.waitForProcessToFinish (-1);
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        result.output = log.loadFileAsString();

        const auto status = result.output.fromLastOccurrenceOf ("exit status ", false, false).trim();
        result.exitCode = status.isNotEmpty() ? status.getIntValue() : -1;
        result.timedOut = result.exitCode == 124 || (result.exitCode == 137 && result.seconds >= timeoutSeconds);
        return result;
    }

    /** The speaker signal: seeded noise on every channel, different on each, from the very first
        sample, with an impulse of its own height on each channel at sample 0 and one more later. */
    juce::AudioBuffer<float> speakerSignal (int numChannels)
    {
        juce::AudioBuffer<float> audio (numChannels, inputFrames);
        juce::Random random (numChannels);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            for (int i = 0; i < inputFrames; ++i)
                audio.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

            audio.setSample (channel, 0, 0.5f * (float) (channel + 1) / (float) numChannels);
            audio.setSample (channel, 1000 * (channel + 1), 0.8f);
        }

        return audio;
    }

    bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 32, {}, 0) : nullptr);

        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> audio;

        if (reader != nullptr && reader->sampleRate == sampleRate)
        {
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }

        return audio;
    }

    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float result = 0.0f;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            result = juce::jmax (result, test::maxAbsDifference (a.getReadPointer (channel), b.getReadPointer (channel),
                                                                 a.getNumSamples()));

        return result;
    }

    struct Case
    {
        int channels;
        SpeakerLayoutID layout;
        double gainDb;
        const char* mutedSpeaker;   // switched off in the stored state and for the reference
    };

    const Case cases[] {
        { 2, SpeakerLayoutID::stereo, -3.0, nullptr },
        { 6, SpeakerLayoutID::surround51, -6.0, "LFE" },
        { 12, SpeakerLayoutID::surround714Tp45, -4.5, "Ltr135" },
        { 24, SpeakerLayoutID::surround222, -6.0, "BtFC0" },
    };

    enum class Format
    {
        vst3,
        lv2
    };

    const char* nameOf (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

    /** The plug-in's stored state: layout, gain and speaker states as a project keeps them. */
    juce::MemoryBlock pluginState (const Case& c)
    {
        const auto& layout = findLayout (c.layout);

        juce::XmlElement parameters ("Parameters");
        const auto addParameter = [&] (const char* name, double value)
        {
            auto* parameter = parameters.createNewChildElement ("PARAM");
            parameter->setAttribute ("id", name);
            parameter->setAttribute ("value", value);
        };
        addParameter ("Tarn On", 1.0);
        addParameter ("Master Gain", c.gainDb);
        addParameter ("Channel Config", (double) toIndex (c.layout));

        juce::XmlElement activity ("SPEAKER-ACTIVITY");
        auto* layoutElement = activity.createNewChildElement ("SPEAKER-LAYOUT");
        layoutElement->setAttribute ("LABEL", layout.name);

        for (const auto& speaker : layout.speakers)
        {
            auto* element = layoutElement->createNewChildElement ("SPEAKER");
            element->setAttribute ("LABEL", speaker.label);
            element->setAttribute ("ACTIVE", c.mutedSpeaker != nullptr && speaker.label == c.mutedSpeaker ? 0 : 1);
        }

        juce::XmlElement state ("PluginState");
        state.setAttribute ("Velnor_Tarnwell_Version", "3.4.0");
        state.setAttribute ("ProcessorState", parameters.toString());
        state.setAttribute ("SpeakerActivity", activity.toString());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    /** The VST 3 preset chunk Ardour keeps a plug-in's state in: the first 40 bytes of the chunk
        it wrote itself (tag, version, class id), the offset of the chunk list, our component
        state, and the chunk list naming it. */
    juce::String presetChunk (const juce::String& originalBase64, const juce::MemoryBlock& componentState)
    {
        juce::MemoryOutputStream original;

        if (! juce::Base64::convertFromBase64 (original, originalBase64.trim()) || original.getDataSize() < 48)
            return {};

        juce::MemoryOutputStream chunk;
        chunk.write (original.getData(), 40);
        chunk.writeInt64 (48 + (juce::int64) componentState.getSize());
        chunk << componentState;
        chunk.write ("List", 4);
        chunk.writeInt (1);
        chunk.write ("Comp", 4);
        chunk.writeInt64 (48);
        chunk.writeInt64 ((juce::int64) componentState.getSize());
        return juce::Base64::toBase64 (chunk.getData(), chunk.getDataSize());
    }

    /** Stores the state in the VST 3 plug-in of the session. The host's own copies of the
        automatable parameters (which it hands to the plug-in when it loads the session) say the
        same as the state, as in a session the host saved. */
    juce::String storeVst3State (juce::XmlElement& session, const Case& c)
    {
        juce::XmlElement* plugin = nullptr;
        for (auto* route : session.getChildByName ("Routes")->getChildIterator())
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("name") == "Tarnwell" && processor->getChildByName ("vst3") != nullptr)
                    plugin = processor;

        auto* chunk = plugin != nullptr ? plugin->getChildByName ("vst3")->getChildByName ("chunk") : nullptr;

        if (chunk == nullptr)
            return "the session holds no plug-in state to start from";

        const auto text = presetChunk (chunk->getAllSubText(), pluginState (c));

        if (text.isEmpty())
            return "the plug-in's state in the session does not decode";

        chunk->deleteAllTextElements();
        chunk->addTextElement (text);

        // "Master Gain" is the only automatable parameter whose value we change; its normalised
        // value is linear in dB over -48 .. +12.
        const auto gain = juce::String ((c.gainDb + 48.0) / 60.0, 8);
        const auto defaultGain = 0.8;
        for (auto* port : plugin->getChildByName ("vst3")->getChildWithTagNameIterator ("Port"))
            if (std::abs (port->getDoubleAttribute ("value") - defaultGain) < 1.0e-6)
                port->setAttribute ("value", gain);

        if (auto* control = plugin->getChildByAttribute ("name", "Master Gain"))
            control->setAttribute ("value", gain);

        return {};
    }

    /** Stores the state in the LV2 plug-in of the session: the host keeps it in a state file of
        its own beside the session, one property holding the plug-in's block in the framework's
        base-64 text. */
    juce::String storeLv2State (const juce::XmlElement& session, const juce::File& sessionFolder, const Case& c)
    {
        const juce::XmlElement* plugin = nullptr;
        for (auto* route : session.getChildByName ("Routes")->getChildIterator())
            for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("name") == "Tarnwell" && processor->getChildByName ("lv2") != nullptr)
                    plugin = processor;

        if (plugin == nullptr)
            return "the session holds no LV2 plug-in";

        const auto stateFile = sessionFolder.getChildFile ("plugins")
                                   .getChildFile (plugin->getStringAttribute ("id"))
                                   .getChildFile (plugin->getChildByName ("lv2")->getStringAttribute ("state-dir"))
                                   .getChildFile ("state.ttl");
        const auto text = stateFile.loadFileAsString();
        const auto key = juce::String (JucePlugin_LV2URI) + ":StateString> \"";
        const auto start = text.indexOf (key);
        const auto end = start >= 0 ? text.indexOfChar (start + key.length(), '"') : -1;

        if (end < 0)
            return "the plug-in's state file holds no state: " + stateFile.getFullPathName();

        const auto stored = text.substring (0, start + key.length()) + pluginState (c).toBase64Encoding() + text.substring (end);
        return stateFile.replaceWithText (stored) ? juce::String() : "could not write " + stateFile.getFullPathName();
    }

    /** Puts the speaker file on the track (one source per channel, no fades), sets the session
        range to the input and the responses' tail, and stores the state in the plug-in. */
    juce::String fillSession (const juce::File& sessionFile, const juce::File& speakers, const Case& c, Format format)
    {
        auto session = juce::parseXML (sessionFile);

        if (session == nullptr)
            return "the session file does not parse";

        auto* sources = session->getChildByName ("Sources");
        auto* locations = session->getChildByName ("Locations");
        auto* playlists = session->getChildByName ("Playlists");
        auto* playlist = playlists != nullptr ? playlists->getChildByAttribute ("name", "speakers") : nullptr;

        if (sources == nullptr || locations == nullptr || playlist == nullptr)
            return "the session has no sources, locations or playlist";

        // Positions in samples: the host reads plain numbers as such.
        auto* range = locations->createNewChildElement ("Location");
        range->setAttribute ("id", "920000");
        range->setAttribute ("name", "session");
        range->setAttribute ("start", "0");
        range->setAttribute ("end", juce::String (inputFrames + tailFrames));
        range->setAttribute ("flags", "IsSessionRange");
        range->setAttribute ("locked", "0");
        range->setAttribute ("timestamp", "0");
        range->setAttribute ("cue", "0");

        auto* region = playlist->createNewChildElement ("Region");
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, juce::String>> {
                 { "name", "speakers" }, { "muted", "0" }, { "opaque", "1" }, { "locked", "0" }, { "automatic", "0" },
                 { "whole-file", "0" }, { "import", "0" }, { "external", "0" }, { "hidden", "0" }, { "start", "0" },
                 { "length", juce::String (inputFrames) }, { "position", "0" }, { "sync-position", "0" },
                 { "layering-index", "0" }, { "envelope-active", "0" }, { "default-fade-in", "0" },
                 { "default-fade-out", "0" }, { "fade-in-active", "0" }, { "fade-out-active", "0" },
                 { "scale-amplitude", "1" }, { "id", "910000" }, { "type", "audio" },
                 { "channels", juce::String (c.channels) } })
            region->setAttribute (name, value);

        for (int channel = 0; channel < c.channels; ++channel)
        {
            const auto id = juce::String (900000 + channel);
            auto* source = sources->createNewChildElement ("Source");
            source->setAttribute ("name", speakers.getFullPathName());
            source->setAttribute ("type", "audio");
            source->setAttribute ("flags", "");
            source->setAttribute ("id", id);
            source->setAttribute ("channel", channel);
            source->setAttribute ("origin", speakers.getFullPathName());
            source->setAttribute ("gain", 1);
            region->setAttribute ("source-" + juce::String (channel), id);
            region->setAttribute ("master-source-" + juce::String (channel), id);
        }

        const auto problem = format == Format::vst3 ? storeVst3State (*session, c)
                                                    : storeLv2State (*session, sessionFile.getParentDirectory(), c);

        if (problem.isNotEmpty())
            return problem;

        return session->writeTo (sessionFile) ? juce::String() : "could not write the session";
    }
} // namespace

class ArdourCheck : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (! ardourLua.existsAsFile() || ! ardourExport.existsAsFile() || ! ardourScanner.existsAsFile())
            FAIL() << "Ardour 7 is not installed (Debian package ardour; scripts/setup-test.sh installs it)";

        // Ardour finds the plug-in in the user's VST 3 folder, through its scanner's cache, and
        // in the user's LV2 folder; all live under a home folder of the check's own.
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (home.getChildFile (".vst3").createDirectory());
        ASSERT_TRUE (juce::File (TARNWELL_VST3_BUNDLE).createSymbolicLink (home.getChildFile (".vst3/Tarnwell.vst3"), true));
        ASSERT_TRUE (home.getChildFile (".lv2").createDirectory());
        ASSERT_TRUE (juce::File (TARNWELL_LV2_BUNDLE).createSymbolicLink (home.getChildFile (".lv2/Tarnwell.lv2"), true));

        const auto scan = run (home, { "env", "LD_LIBRARY_PATH=/usr/lib/ardour7", ardourScanner.getFullPathName(), "-f",
                                       home.getChildFile (".vst3/Tarnwell.vst3").getFullPathName() }, 120);
        ASSERT_EQ (scan.exitCode, 0) << scan.output;
    }

    void TearDown() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("TARNWELL_ARDOUR_KEEP", {}) == "1")
            std::cout << "scratch folder kept: " << dir.getFullPathName() << std::endl;
        else
            dir.deleteRecursively();
    }

    /** Writes the input and the reference, and a session that plays the one through the plug-in. */
    juce::File prepare (const Case& c, juce::AudioBuffer<float>& reference)
    {
        const auto format = GetParam();
        const auto name = juce::String (c.channels) + "ch-" + nameOf (format);
        const auto speakers = dir.getChildFile (name + "-speakers.wav");
        const auto referenceFile = dir.getChildFile (name + "-reference.wav");
        const auto& layout = findLayout (c.layout);

        EXPECT_TRUE (writeFloatWav (speakers, speakerSignal (c.channels)));

        juce::StringArray render { TARNWELL_RENDER_PROGRAM, "--layout", layout.name, "--gain", juce::String (c.gainDb),
                                   "--float", speakers.getFullPathName(), referenceFile.getFullPathName() };
        if (c.mutedSpeaker != nullptr)
            render.addArray ({ "--mute", c.mutedSpeaker });

        const auto rendered = run (home, render, 300);
        EXPECT_EQ (rendered.exitCode, 0) << rendered.output;
        reference = readWav (referenceFile);

        const auto session = dir.getChildFile (name + "-session");
        juce::StringArray create { ardourLua.getFullPathName(),
                                   juce::File (TARNWELL_ARDOUR_SCRIPTS).getChildFile ("create-session.lua").getFullPathName(),
                                   session.getFullPathName(), juce::String (c.channels) };
        if (format == Format::lv2)
            create.add (JucePlugin_LV2URI);

        const auto created = run (home, create, 300);

        if (! created.output.contains ("SESSION CREATED"))
        {
            ADD_FAILURE() << created.output;
            return {};
        }

        const auto problem = fillSession (session.getChildFile ("render.ardour"), speakers, c, format);
        EXPECT_TRUE (problem.isEmpty()) << problem;
        return session;
    }

    /** Exports the session; an export that hangs is killed and run again. */
    juce::AudioBuffer<float> exportSession (const juce::File& session, const juce::String& label)
    {
        const auto out = dir.getNonexistentChildFile ("export", ".wav");
        const auto timeout = environmentInt ("TARNWELL_ARDOUR_TIMEOUT", 40);

        for (int attempt = 1;; ++attempt)
        {
            out.deleteFile();
            const auto exported = run (home, { ardourExport.getFullPathName(), "-b", "float", "-o", out.getFullPathName(),
                                               session.getFullPathName(), "render" }, timeout);
            exportSeconds += exported.seconds;
            ++exports;

            if (exported.timedOut && attempt < 4)
            {
                ++retries;
                std::cout << label << ": the export hung (Ardour's export-start deadlock) and was killed after "
                          << timeout << " s; retrying" << std::endl;
                continue;
            }

            EXPECT_FALSE (exported.timedOut) << label << ": the export hung " << attempt << " times";

            if (exported.exitCode > 128 && ! exported.timedOut && attempt < 6 && hostCrashesWithoutPlugin (session, timeout))
            {
                ++hostCrashes;
                std::cout << label << ": Ardour crashed (exit status " << exported.exitCode << ", "
                          << exported.output.fromFirstOccurrenceOf ("%", false, false).upToFirstOccurrenceOf ("\n", false, false).trim()
                          << "); the same session without Tarnwell crashes too: put down to Ardour, exporting again" << std::endl;
                continue;
            }

            if (exported.exitCode != 0)
                ++failures;

            EXPECT_EQ (exported.exitCode, 0) << label << ": the export failed or crashed\n" << exported.output;
            return readWav (out);
        }
    }

    /** Whether Ardour crashes exporting the session with the plug-in taken out (a snapshot of
        its own beside the session), in up to bareExportAttempts exports; asked once per session. */
    bool hostCrashesWithoutPlugin (const juce::File& session, int timeout)
    {
        if (bareSessionCrashes.count (session.getFullPathName()) != 0)
            return bareSessionCrashes[session.getFullPathName()];

        auto xml = juce::parseXML (session.getChildFile ("render.ardour"));
        auto& crashes = bareSessionCrashes[session.getFullPathName()];

        if (xml == nullptr)
            return crashes = false;

        for (auto* route : xml->getChildByName ("Routes")->getChildIterator())
            for (auto* processor = route->getFirstChildElement(); processor != nullptr;)
            {
                auto* next = processor->getNextElement();
                if (processor->hasTagName ("Processor") && processor->getStringAttribute ("name") == "Tarnwell")
                    route->removeChildElement (processor, true);
                processor = next;
            }

        if (! xml->writeTo (session.getChildFile ("bare.ardour")))
            return crashes = false;

        for (int attempt = 1; attempt <= bareExportAttempts; ++attempt)
        {
            const auto out = dir.getNonexistentChildFile ("bare", ".wav");
            const auto exported = run (home, { ardourExport.getFullPathName(), "-b", "float", "-o", out.getFullPathName(),
                                               session.getFullPathName(), "bare" }, timeout);

            if (exported.exitCode > 128 && ! exported.timedOut)
            {
                std::cout << "without Tarnwell, export " << attempt << " of the same session crashed too (exit status "
                          << exported.exitCode << ")" << std::endl;
                return crashes = true;
            }
        }

        std::cout << "without Tarnwell, " << bareExportAttempts << " exports of the same session did not crash" << std::endl;
        return crashes = false;
    }

    void expectMatches (const juce::AudioBuffer<float>& exported, const juce::AudioBuffer<float>& reference,
                        const juce::String& label)
    {
        ASSERT_EQ (exported.getNumChannels(), 2) << label;
        ASSERT_EQ (exported.getNumSamples(), reference.getNumSamples()) << label;

        const auto peak = reference.getMagnitude (0, reference.getNumSamples());
        ASSERT_GT (peak, 0.01f) << label;

        // The first block decides whether the stored state was in force from the start.
        juce::AudioBuffer<float> exportStart (exported.getNumChannels(), 512), referenceStart (2, 512);
        for (int channel = 0; channel < 2; ++channel)
        {
            exportStart.copyFrom (channel, 0, exported, channel, 0, 512);
            referenceStart.copyFrom (channel, 0, reference, channel, 0, 512);
        }

        const auto startDifference = maxDifference (exportStart, referenceStart) / peak;
        const auto difference = maxDifference (exported, reference) / peak;
        std::cout << label << ": max difference " << difference << " of the peak (first 512 samples: "
                  << startDifference << ")" << std::endl;
        EXPECT_LT (difference, tolerance) << label;
    }

    juce::File dir = test::makeScratchFolder ("tarnwell-ardour");
    juce::File home { dir.getChildFile ("home") };
    int exports = 0, retries = 0, failures = 0, hostCrashes = 0;
    std::map<juce::String, bool> bareSessionCrashes;
    double exportSeconds = 0.0;
};

TEST_P (ArdourCheck, EveryTrackWidthRendersItsStoredLayoutFromTheFirstSample)
{
    for (const auto& c : cases)
    {
        const auto label = juce::String (nameOf (GetParam())) + ", " + juce::String (c.channels) + "-channel track, "
                           + findLayout (c.layout).name;
        SCOPED_TRACE (label);

        juce::AudioBuffer<float> reference;
        const auto session = prepare (c, reference);
        ASSERT_TRUE (session.isDirectory());

        expectMatches (exportSession (session, label), reference, label);
    }

    std::cout << exports << " exports in " << exportSeconds << " s, " << retries << " retried after a hang, "
              << hostCrashes << " crashes put down to Ardour, " << failures << " crashed or failed otherwise" << std::endl;
}

TEST_P (ArdourCheck, TheWidestSessionExportsTheSameEveryTime)
{
    const auto& c = cases[std::size (cases) - 1];
    const auto repeats = environmentInt ("TARNWELL_ARDOUR_REPEATS", 10);

    juce::AudioBuffer<float> reference;
    const auto session = prepare (c, reference);
    ASSERT_TRUE (session.isDirectory());

    juce::AudioBuffer<float> first;
    int differing = 0;

    for (int repeat = 1; repeat <= repeats; ++repeat)
    {
        const auto label = juce::String (nameOf (GetParam())) + ", 24-channel export " + juce::String (repeat) + " of "
                           + juce::String (repeats);
        const auto exported = exportSession (session, label);
        expectMatches (exported, reference, label);

        if (exported.getNumChannels() != 2 || exported.getNumSamples() != reference.getNumSamples())
            continue;

        if (first.getNumSamples() == 0)
        {
            first.makeCopyOf (exported);
            continue;
        }

        // Renders of the same input agree to rounding of the response spectra, which the chain
        // computes when it is built.
        const auto difference = maxDifference (exported, first) / reference.getMagnitude (0, reference.getNumSamples());
        EXPECT_LT (difference, 1.0e-6f) << label << " differs from the first export";

        if (difference > 0.0f)
            ++differing;
    }

    std::cout << exports << " exports in " << exportSeconds << " s, " << retries << " retried after a hang, "
              << hostCrashes << " crashes put down to Ardour, " << failures << " crashed or failed otherwise; "
              << differing << " differ from the first in the last bits" << std::endl;
}

std::string formatName (const ::testing::TestParamInfo<Format>& format) { return nameOf (format.param); }

INSTANTIATE_TEST_SUITE_P (Formats, ArdourCheck, ::testing::Values (Format::vst3, Format::lv2), formatName);

} // namespace velnor
