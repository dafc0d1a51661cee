// tarnwell-render: renders a loudspeaker-layout audio file to binaural stereo through the built
// Tarnwell.vst3, hosted through its VST 3 interface as a DAW hosts it, so that what it writes is
// what the plug-in plays. docs/tarnwell-render.md describes the options.

#include "CommandLine.h"
#include "DemoSignal.h"
#include "HostedRenderer.h"
#include "Interruption.h"
#include "LayoutSelection.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "RenderError.h"
#include "RenderLoop.h"
#include "SoundFileInput.h"
#include "core/EarCeiling.h"
#include "dsp/ChannelGains.h"
#include "parameters/ParameterRanges.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace velnor::render
{

namespace
{
    const char* const programName = "tarnwell-render";
    const char* const demoOutput = "out/tarnwell-demo.wav";
    const char* const unrenderedDemoOutput = "out/tarnwell-demo-unrendered.wav";
    constexpr double truePeakCeilingDb = -1.0;  // what --normalize leaves as headroom, unless --allow-clip

    // --normalize renders with the plug-in's gain this much lower than --gain and makes it up
    // after the plug-in, so that the plug-in's own ceiling (+6 dBFS) cannot flatten what the
    // scaling then moves; but never lower than the floor, far from the bottom that mutes.
    constexpr double normalizeHeadroomDb = 24.0;
    constexpr double headroomGainFloorDb = -40.0;

    /** One render, whatever its source: a file, standard input or the demo signal. */
    struct Job
    {
        std::unique_ptr<SpeakerSource> input;
        juce::String inputName;
        int inputChannels = 0;      // the file's own, which a mono file mapped to one speaker has fewer of
        FileChannels fileChannels;  // what the file's header says of its channels; none for the demo
        juce::String layoutReason;  // empty for the demo
        OutputTarget target;
        // Filled by setUp(), apart from the defaults it leaves alone: without --hrtf, personalSet
        // stays null, which printPlan() shows as the built-in set.
        PluginSettings settings;
        std::optional<HeadMotion> headMotion;  // none: the head faces forward, tracking off
    };

    // A relative path counts from the working directory and an absolute one is kept as it is,
    // because getChildFile() returns absolute paths unchanged. juce::File itself must not be
    // constructed from a relative path.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // The cast comes before the division so that fractions survive: 72000 frames at 48000 Hz give
    // "1.500 s".
    juce::String seconds (juce::int64 frames, double sampleRate)
    {
        return juce::String ((double) frames / sampleRate, 3) + " s";
    }

    // Anything at or below -200 dB, and every value that is not finite, prints as "-inf", so
    // silence never shows up as a huge negative number. -23.04 with "LUFS" gives "-23.0 LUFS".
    juce::String decibels (double value, const char* unit)
    {
        return value <= -200.0 || ! std::isfinite (value) ? "-inf " + juce::String (unit)
                                                           : juce::String (value, 1) + " " + unit;
    }

    // For a change of gain rather than a level: 6.02 gives "+6.0 dB", while a negative value
    // brings its own sign.
    juce::String signedDecibels (double value)
    {
        return (value >= 0.0 ? "+" : "") + juce::String (value, 1) + " dB";
    }

    /** Standard output carries the audio: the descriptor moves aside for it, and standard output
        itself goes to standard error, so that the summary, and anything the plug-in prints,
        cannot end up inside the stream. */
    int claimStandardOutput()
    {
        // Text still buffered here was meant for the real standard output; flushed after the
        // switch, it would go to standard error instead.
        std::cout.flush();
        const auto audio = dup (STDOUT_FILENO);

        // The order matters: dup2() closes what descriptor 1 referred to, so the audio stream
        // survives only through the duplicate taken just before. If the duplicate fails, the short
        // circuit leaves standard output untouched.
        if (audio < 0 || dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
            throw RenderError ("cannot use standard output");

        return audio;
    }

    void listLayouts()
    {
        const auto layouts = selectableLayouts();
        int nameWidth = 0;

        for (const auto& layout : layouts)
            nameWidth = juce::jmax (nameWidth, layout.name.length());

        std::cout << "id  " << juce::String ("name").paddedRight (' ', nameWidth) << " speakers  labels\n";

        for (const auto& layout : layouts)
            std::cout << juce::String (toIndex (layout.id)).paddedLeft (' ', 2) << "  " << layout.name.paddedRight (' ', nameWidth)
                      << juce::String ((int) layout.speakers.size()).paddedLeft (' ', 9) << "  "
                      << speakerLabels (layout).joinIntoString (" ") << "\n";
    }

    // A motion file takes precedence: when one is given, the single angles are not looked at. An
    // empty result is different from a still head at 0, 0, 0, since only the empty one means that
    // tracking stays off.
    std::optional<HeadMotion> headMotionFor (const RenderOptions& options)
    {
        if (options.headMotion.isNotEmpty())
            return HeadMotion::fromCsv (resolve (options.headMotion));

        // One given angle is enough, and the others count as 0: --yaw 30 alone gives the
        // orientation 30, 0, 0.
        if (options.turnsTheHead())
            return HeadMotion::still ({ options.yaw.value_or (0.0), options.pitch.value_or (0.0), options.roll.value_or (0.0) });

        return std::nullopt;
    }

    /** A render that could only be silence is refused: it would look like a result. */
    void checkSomethingSounds (const PluginSettings& settings)
    {
        if (! (masterGainFactor (settings.gainDb) > 0.0f))
            throw RenderError ("--gain " + juce::String (settings.gainDb, 1) + " is the bottom of the plug-in's range, "
                               "which mutes it: the render would be silence");

        // With the renderer off only the first two speakers pass.
        const auto& active = settings.activeSpeakers;
        const auto numPassing = settings.rendererOn ? active.size() : juce::jmin (active.size(), (size_t) 2);

        if (std::none_of (active.begin(), active.begin() + (std::ptrdiff_t) numPassing, [] (bool on) { return on; }))
            throw RenderError ((settings.rendererOn ? "every speaker of \"" + settings.layout.name + "\" is switched off"
                                                    : juce::String ("--bypass passes the first two speakers alone, and they are switched off"))
                               + ": the render would be silence");
    }

    /** The headphone correction, read and checked at the render's rate as the plug-in will. */
    void readHeadphoneEq (PluginSettings& settings, const juce::String& path, double sampleRate)
    {
        settings.headphoneEqFile = resolve (path);

        try
        {
            settings.headphoneEq = HeadphoneCorrection::load (settings.headphoneEqFile, sampleRate);
        }
        catch (const std::bad_alloc&)
        {
            throw RenderError (settings.headphoneEqFile.getFileName() + " is too large to load");
        }
        catch (const std::runtime_error& e)
        {
            throw RenderError (juce::String::fromUTF8 (e.what()));
        }
    }

    /** A listener's own set or room, read and prepared by `choose`; what goes wrong becomes the
        render's error. */
    template <typename Choose>
    auto chooseListenersOwn (const juce::File& source, Choose&& choose)
    {
        try
        {
            return choose (source);
        }
        catch (const std::bad_alloc&)
        {
            throw RenderError (source.getFileName() + " is too large to load");
        }
        catch (const std::runtime_error& e)
        {
            throw RenderError (juce::String::fromUTF8 (e.what()));
        }
    }

    /** The settings, and where the head goes; a head motion file is read here, before anything
        is written. */
    void setUp (Job& job, const RenderOptions& options, const SpeakerLayoutDefinition& layout, double sampleRate)
    {
        auto& settings = job.settings;
        settings.layout = layout;
        settings.activeSpeakers = speakerActivity (layout, options.muted, options.solo);
        settings.ambisonicNormalisation = ambisonicNormalisationFor (options.ambisonicNormalization, layout, job.fileChannels);
        settings.gainDb = options.gainDb;
        settings.rendererOn = ! options.bypass;
        settings.roomPercent = options.roomPercent;
        checkSomethingSounds (settings);
        job.headMotion = headMotionFor (options);

        if (job.headMotion.has_value())
            settings.head = job.headMotion->at (0.0);

        // Prepared by the set reader and kept where the plug-in finds them when it restores the
        // session that names them.
        if (options.hrtf.isNotEmpty())
        {
            settings.personalSetFile = resolve (options.hrtf);
            settings.personalSet = chooseListenersOwn (settings.personalSetFile, [] (const juce::File& file)
            {
                return PersonalSetLibrary (PersonalSetLibrary::defaultFolder()).choose (file);
            });
        }

        if (options.room.isNotEmpty())
        {
            settings.ownRoomSource = resolve (options.room);
            settings.ownRoom = chooseListenersOwn (settings.ownRoomSource, [] (const juce::File& source)
            {
                return OwnRoomLibrary (OwnRoomLibrary::defaultFolder()).choose (source);
            });
        }

        if (options.headphoneEq.isNotEmpty())
            readHeadphoneEq (settings, options.headphoneEq, sampleRate);
    }

    juce::String describeRoom (const Job& job)
    {
        const auto& settings = job.settings;
        const auto amount = juce::String (settings.roomPercent, settings.roomPercent == std::round (settings.roomPercent) ? 0 : 1);
        const auto room = settings.ownRoom != nullptr ? "\"" + settings.ownRoom->getName() + "\"" : juce::String ("the measured room");
        juce::String text;

        if (settings.roomPercent >= ParameterRanges::maximumRoomPercent)
            text = room + ", all of it";
        else if (settings.roomPercent <= ParameterRanges::minimumRoomPercent)
            text = "none: the direct sounds alone (--room-level 0)";
        else
            text = room + " at " + amount + " % after the direct sounds";

        // What the listener's own room is made of, for this layout.
        if (settings.ownRoom != nullptr)
        {
            text << "\n          " << settings.ownRoom->describe() << "\n          " << settings.ownRoom->describeSpeakers (settings.layout);

            for (const auto& note : settings.ownRoom->getNotes())
                text << "\n          " << note;
        }

        return text;
    }

    // Gives one of three forms: "forward" without any motion, the bare angles for a still head, or
    // the number of orientations, the duration and the starting angles for a moving one.
    juce::String describeHead (const Job& job)
    {
        const auto angles = [] (const HeadAngles& head)
        {
            return "yaw " + juce::String (head.yaw, 1) + ", pitch " + juce::String (head.pitch, 1) + ", roll "
                   + juce::String (head.roll, 1);
        };

        if (! job.headMotion.has_value())
            return "forward";

        if (job.headMotion->isStill())
            return angles (job.headMotion->at (0.0));

        return "moving, " + juce::String (job.headMotion->getNumPoints()) + " orientations over "
               + juce::String (job.headMotion->getDuration(), 3) + " s, from " + angles (job.headMotion->at (0.0));
    }

    // Decides where the output goes and in which format. For "-" this also redirects the process's
    // standard output, so it has to run before anything is printed that should stay out of the
    // audio, and only once per run.
    OutputTarget targetFor (const RenderOptions& options, const juce::String& operand)
    {
        OutputTarget target;

        // A folder has no format to speak of: that it is one says more.
        if (operand != "-" && resolve (operand).isDirectory())
            throw RenderError ("the output " + resolve (operand).getFullPathName() + " is a folder");

        target.format = outputFormatFor (operand, options.format, options.floatOutput);
        target.floatSamples = options.floatOutput;

        // The claim comes last, so a folder given as the output is refused while standard output
        // is still in its original place.
        if (operand == "-")
            target.standardOutput = claimStandardOutput();
        else
            target.file = resolve (operand);

        return target;
    }

    /** The bundle installed with this program when it runs where it was installed; else the
        bundle the build made. */
    juce::File defaultBundle()
    {
       #ifdef TARNWELL_INSTALLED_BUNDLE
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
        const auto installed = folder.getChildFile (TARNWELL_INSTALLED_BUNDLE);

        if (folder != juce::File (TARNWELL_BUILD_TOOLS_DIR) && installed.isDirectory())
            return installed;
       #endif

        return host::defaultBundle();
    }

    juce::File pluginBundle (const RenderOptions& options)
    {
        const auto bundle = options.plugin.isNotEmpty() ? resolve (options.plugin) : defaultBundle();

        if (! bundle.exists())
            throw RenderError ("no plug-in at " + bundle.getFullPathName()
                               + (options.plugin.isEmpty() ? " (build the Tarnwell_VST3 target, or give --plugin)" : ""));

        return bundle;
    }

    void printPlan (const Job& job, const RenderOptions& options, juce::int64 inputFrames, juce::int64 outputFrames)
    {
        const auto& input = *job.input;
        const auto& settings = job.settings;
        const auto muted = settings.mutedLabels();
        const auto rate = input.getSampleRate();

        std::cout << "Input:    " << job.inputName << " (" << input.describe() << "), " << job.inputChannels << " ch, "
                  << juce::String (rate, 0) << " Hz, "
                  << (inputFrames >= 0 ? seconds (inputFrames, rate) : juce::String ("length known at its end")) << "\n"
                  << "Layout:   " << settings.layout.name
                  << (job.layoutReason.isNotEmpty() ? " (" + job.layoutReason + ")" : juce::String()) << "\n"
                  << (settings.layout.isAmbisonic() ? "Scene:    " + speakerLabels (settings.layout).joinIntoString (" ") + ", "
                                                          + juce::StringArray ({ "SN3D", "N3D", "FuMa" })[(int) settings.ambisonicNormalisation]
                                                          + ", decoded onto the full-range speakers of \"" + findLayout (ambisonicDecodingLayout).name + "\""
                                                    : "Speakers: " + speakerLabels (settings.layout).joinIntoString (" ")
                                                          + (muted.isEmpty() ? juce::String() : "  (off: " + muted.joinIntoString (" ") + ")"))
                  << "\n"
                  << "Settings: gain " << juce::String (settings.gainDb, 1) << " dB, renderer "
                  << (settings.rendererOn ? "on" : "off (bypass)") << ", block " << options.blockSize << "\n"
                  << "Room:     " << describeRoom (job) << "\n"
                  << "Head:     " << describeHead (job) << "\n"
                  << "Ears:     " << (settings.personalSet != nullptr ? settings.personalSet->describe() : juce::String ("the built-in set")) << "\n"
                  << "Headphones: " << (settings.headphoneEq != nullptr ? settings.headphoneEq->getName() + " (" + settings.headphoneEq->describe() + ")"
                                                                          : juce::String ("as they are (no --headphone-eq)")) << "\n"
                  << "Output:   " << job.target.getName() << " (" << job.target.describe() << ")";

        if (outputFrames >= 0)
            std::cout << ", " << seconds (outputFrames, rate) << (options.includeTail ? " with the tail" : "");

        if (options.normalizeLufs.has_value())
            std::cout << ", normalized to " << decibels (*options.normalizeLufs, "LUFS");

        std::cout << "\n";
    }

    void printSummary (const RenderResult& result, const HostedRenderer& renderer, double sampleRate, double renderSeconds,
                       double settleSeconds, const RenderOptions& options)
    {
        const auto& levels = result.levels;
        const auto audioSeconds = (double) result.framesWritten / sampleRate;

        std::cout << "Plug-in:  " << renderer.pluginDescription() << "\n"
                  << "Peak:     left " << decibels (levels.peakDb (0), "dBFS") << ", right " << decibels (levels.peakDb (1), "dBFS") << "\n"
                  << "RMS:      left " << decibels (levels.rmsDb (0), "dBFS") << ", right " << decibels (levels.rmsDb (1), "dBFS") << "\n"
                  << "Loudness: " << decibels (result.loudnessLufs, "LUFS") << " integrated, true peak "
                  << decibels (result.truePeakDb, "dBTP") << "\n"
                  << "Speed:    " << juce::String (audioSeconds / juce::jmax (renderSeconds, 1.0e-6), 1) << "x real time ("
                  << juce::String (renderSeconds, 2) << " s; plug-in start-up " << juce::String (settleSeconds, 2) << " s)\n";

        // The plug-in holds both ears within its ceiling, as it does in a DAW; a render that
        // reached it has flat tops that no later scaling takes away.
        if (result.clippedByPlugin > 0)
            std::cerr << programName << ": warning: the plug-in clipped " << result.clippedByPlugin
                      << " samples at its ceiling of +6 dBFS (" << juce::String (earCeiling, 1) << ")"
                      << (options.normalizeLufs.has_value()
                              ? ", although --normalize rendered with its gain lowered; the input is extremely loud\n"
                              : "; lower --gain to keep the peaks\n");

        if (result.clippedOnWriting > 0)
            std::cerr << programName << ": warning: " << result.clippedOnWriting
                      << " samples exceeded full scale and were clipped in the file (the figures above are of the samples written); "
                      << (options.normalizeLufs.has_value() ? "choose a lower target" : "lower --gain") << " or use --float\n";
    }

    /** A source that held no audio leaves only the responses' silence, which is no render. */
    void checkInputHeldAudio (const RenderResult& result, const Job& job)
    {
        if (result.inputFrames == 0)
            throw RenderError (job.inputName + " holds no audio (0 frames); nothing was written");
    }

    /** The gain that takes the first pass to the target loudness; a RenderError when it cannot be
        reached, or would take the true peak above the ceiling without --allow-clip. */
    double normalizationGainDb (const RenderResult& firstPass, const RenderOptions& options)
    {
        const auto target = *options.normalizeLufs;

        // Silence measures as -inf, and the gain computed from it would be infinite.
        if (! std::isfinite (firstPass.loudnessLufs))
            throw RenderError ("the rendered result is silent to the loudness measurement (below its -70 LUFS gate); "
                               "--normalize has nothing to scale");

        // Both values are in decibels, so the gain is a difference and moves the true peak by the
        // same amount. From -29 to -23 LUFS is +6 dB: a true peak of -8 dBTP becomes -2 and
        // passes, while one of -4 becomes +2 and is refused without --allow-clip.
        const auto gainDb = target - firstPass.loudnessLufs;
        const auto truePeak = firstPass.truePeakDb + gainDb;

        if (truePeak > truePeakCeilingDb && ! options.allowClip)
            throw RenderError ("normalizing from " + decibels (firstPass.loudnessLufs, "LUFS") + " to " + decibels (target, "LUFS")
                               + " takes " + signedDecibels (gainDb) + " and the true peak to " + decibels (truePeak, "dBTP")
                               + ", above " + decibels (truePeakCeilingDb, "dBTP") + "; choose a lower target, or --allow-clip");

        return gainDb;
    }

    /** Renders once into a float scratch file beside the output, measures it, and writes it
        scaled to the target loudness. `pass` renders at the level --gain asks for, with the
        plug-in's gain lowered and made up after it. */
    RenderResult renderNormalized (Job& job, const RenderOptions& options, HostedRenderer& renderer, const RenderPass& pass)
    {
        const auto scratchBeside = job.target.isStandardOutput()
                                       ? juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarnwell-render.wav")
                                       : job.target.file;
        juce::TemporaryFile scratchFile (scratchBeside, juce::TemporaryFile::useHiddenFile);

        OutputTarget scratch;
        scratch.file = scratchFile.getFile();
        scratch.floatSamples = true;

        RenderResult firstPass;
        {
            OutputFile output (scratch, job.input->getSampleRate(), 2);
            firstPass = renderFile (*job.input, renderer, output, pass);
            checkInputHeldAudio (firstPass, job);
            output.commit();
        }

        const auto gainDb = normalizationGainDb (firstPass, options);
        auto rendered = SoundFileInput::openFile (scratch.file);
        OutputFile output (job.target, job.input->getSampleRate(), 2);
        auto result = copyScaled (*rendered, output, (float) juce::Decibels::decibelsToGain (gainDb, -1000.0), options.blockSize);
        output.commit();

        std::cout << "Normalized: " << signedDecibels (gainDb) << ", from " << decibels (firstPass.loudnessLufs, "LUFS")
                  << " and a true peak of " << decibels (firstPass.truePeakDb, "dBTP") << "\n";
        result.seconds += firstPass.seconds;
        result.inputFrames = firstPass.inputFrames;
        result.clippedByPlugin = firstPass.clippedByPlugin;
        return result;
    }

    int execute (Job& job, const RenderOptions& options)
    {
        const auto bundle = pluginBundle (options);
        const auto sampleRate = job.input->getSampleRate();
        const auto tailFrames = options.includeTail ? responseTailFrames (sampleRate, job.settings.tailSeconds()) : 0;
        const auto inputFrames = job.input->getLengthInFrames();

        if (options.dryRun)
        {
            printPlan (job, options, inputFrames, inputFrames >= 0 ? inputFrames + tailFrames : -1);
            std::cout << "Dry run: nothing written.\n";
            return 0;
        }

        RenderPass pass { options.blockSize, tailFrames, job.headMotion ? &*job.headMotion : nullptr };
        auto pluginSettings = job.settings;

        // Normalized, the level is the target's whatever the gain: the plug-in renders lower, so
        // that its ceiling is far above anything the scaling then moves.
        if (options.normalizeLufs.has_value())
        {
            pluginSettings.gainDb = (float) juce::jmax (job.settings.gainDb - normalizeHeadroomDb,
                                                        juce::jmin ((double) job.settings.gainDb, headroomGainFloorDb));
            pass.gainAfterPlugin = juce::Decibels::decibelsToGain (job.settings.gainDb - pluginSettings.gainDb);
        }

        HostedRenderer renderer (bundle, sampleRate, options.blockSize, job.input->getNumChannels());
        const auto settleStarted = juce::Time::getMillisecondCounterHiRes();
        renderer.configure (pluginSettings);
        const auto settleSeconds = (juce::Time::getMillisecondCounterHiRes() - settleStarted) / 1000.0;

        RenderResult result;

        if (options.normalizeLufs.has_value())
        {
            result = renderNormalized (job, options, renderer, pass);
        }
        else
        {
            OutputFile output (job.target, sampleRate, 2);
            result = renderFile (*job.input, renderer, output, pass);
            checkInputHeldAudio (result, job);
            output.commit();
        }

        printPlan (job, options, result.framesWritten - tailFrames, result.framesWritten);
        printSummary (result, renderer, sampleRate, result.seconds, settleSeconds, options);
        return 0;
    }

    int renderInput (const RenderOptions& options)
    {
        Job job;
        job.target = targetFor (options, options.output);
        const auto fromStandardInput = options.input == "-";
        const auto inputFile = fromStandardInput ? juce::File() : resolve (options.input);

        // Everything that can be checked is checked before anything is written.
        OutputFile::checkTarget (job.target, options.force, inputFile);
        auto input = fromStandardInput ? SoundFileInput::openStandardInput() : SoundFileInput::openFile (inputFile);

        const auto choice = chooseLayout (options.layout, options.monoSpeaker, input->getChannels(), options.ignoreMask,
                                          input->getName());
        input->takeSpeakersFrom (choice.fileChannelOfSpeaker);

        job.inputName = input->getName();
        job.inputChannels = input->getChannels().count;
        job.fileChannels = input->getChannels();
        job.layoutReason = choice.reason + (choice.reordersChannels() ? "; channels reordered to the layout's order" : "");
        setUp (job, options, choice.layout, input->getSampleRate());
        job.input = std::move (input);
        return execute (job, options);
    }

    int writeUnrendered (Job& job, const RenderOptions& options)
    {
        auto& input = *job.input;
        const auto numChannels = input.getNumChannels();
        const auto description = "the unrendered speaker signal of \"" + job.settings.layout.name + "\": "
                                 + juce::String (numChannels) + " ch, " + juce::String (input.getSampleRate(), 0) + " Hz, "
                                 + seconds (input.getLengthInFrames(), input.getSampleRate()) + ", to " + job.target.getName();

        if (options.dryRun)
        {
            std::cout << "Dry run: would write " << description << "; nothing written.\n";
            return 0;
        }

        OutputFile output (job.target, input.getSampleRate(), numChannels);
        juce::AudioBuffer<float> block (numChannels, options.blockSize);

        for (;;)
        {
            const auto numFrames = input.read (block, options.blockSize);
            output.write (block, numFrames);

            if (numFrames < options.blockSize)
                break;
        }

        output.commit();
        std::cout << "Wrote " << description << "\n";
        return 0;
    }

    int renderDemo (const RenderOptions& options)
    {
        Job job;
        const auto& layout = layoutNamed (options.layout.isNotEmpty() ? options.layout
                                                                      : juce::String::fromUTF8 (DemoSignal::defaultLayout));
        // The unrendered signal has a default of its own, so that it never replaces a rendered demo.
        const auto useDefaultTarget = options.output.isEmpty();
        const auto defaultTarget = juce::String (options.unrendered ? unrenderedDemoOutput : demoOutput);
        job.target = targetFor (options, useDefaultTarget ? defaultTarget : options.output);

        if (useDefaultTarget)
        {
            const auto folder = job.target.file.getParentDirectory();

            if (! options.dryRun && ! folder.isDirectory())
                if (auto result = folder.createDirectory(); result.failed())
                    throw RenderError ("cannot create " + folder.getFullPathName() + ": " + result.getErrorMessage());
        }

        // The default demo file belongs to this tool and is replaced; a file the user names is not.
        if (! (useDefaultTarget && options.dryRun))
            OutputFile::checkTarget (job.target, options.force || useDefaultTarget, {});
        job.input = std::make_unique<DemoSignal> (layout);
        setUp (job, options, layout, job.input->getSampleRate());
        job.inputName = "demo";
        job.inputChannels = job.input->getNumChannels();
        return options.unrendered ? writeUnrendered (job, options) : execute (job, options);
    }

    // Returns the exit status of the chosen action; failures leave as exceptions and get their
    // status in main().
    int run (const RenderOptions& options)
    {
        switch (options.action)
        {
            case RenderOptions::Action::help:
                std::cout << usageText();
                return 0;

            case RenderOptions::Action::listLayouts:
                listLayouts();
                return 0;

            case RenderOptions::Action::demo:
                return renderDemo (options);

            case RenderOptions::Action::render:
                break;
        }

        return renderInput (options);
    }
} // namespace

} // namespace velnor::render

int main (int argc, char** argv)
{
    using namespace velnor::render;

    // Loading the plug-in asks the desktop for its theme; without a display, the framework asks
    // gsettings, whose default backend creates ~/.cache/dconf. A renderer has no theme to follow.
    setenv ("GSETTINGS_BACKEND", "memory", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    installInterruptHandler();
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (parseCommandLine (arguments));
    }
    catch (const UsageError& e)
    {
        std::cerr << programName << ": " << e.what() << "\nTry '" << programName << " --help'.\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << programName << ": " << e.what() << "\n";
        return interruptExitStatus() != 0 ? interruptExitStatus() : 1;
    }
}
