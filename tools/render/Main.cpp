// tarnwell-render: renders a loudspeaker-layout audio file to binaural stereo through the built
// Tarnwell.vst3, hosted through its VST 3 interface as a DAW hosts it, so that what it writes is
// what the plug-in plays. docs/tarnwell-render.md describes the options.

#include "AudioInput.h"
#include "CommandLine.h"
#include "DemoSignal.h"
#include "HostedRenderer.h"
#include "Interruption.h"
#include "LayoutSelection.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "RenderError.h"
#include "RenderLoop.h"

#include <iostream>

namespace velnor::render
{

namespace
{
    const char* const programName = "tarnwell-render";
    const char* const demoOutput = "out/tarnwell-demo.wav";

    /** One render, whatever its source: a file or the demo signal. */
    struct Job
    {
        std::unique_ptr<juce::AudioFormatReader> input;
        juce::String inputName;
        juce::File target;
        PluginSettings settings;
        bool layoutFromChannelCount = false;
    };

    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::String seconds (juce::int64 frames, double sampleRate)
    {
        return juce::String ((double) frames / sampleRate, 3) + " s";
    }

    juce::String decibels (float value)
    {
        return value <= -200.0f ? juce::String ("-inf dBFS") : juce::String (value, 1) + " dBFS";
    }

    void listLayouts()
    {
        std::cout << "id  name                     speakers  labels\n";

        for (const auto& layout : selectableLayouts())
            std::cout << juce::String (toIndex (layout.id)).paddedLeft (' ', 2) << "  " << layout.name.paddedRight (' ', 24)
                      << juce::String ((int) layout.speakers.size()).paddedLeft (' ', 9) << "  "
                      << speakerLabels (layout).joinIntoString (" ") << "\n";
    }

    PluginSettings settingsFor (const RenderOptions& options, const SpeakerLayoutDefinition& layout)
    {
        PluginSettings settings;
        settings.layout = layout;
        settings.activeSpeakers = speakerActivity (layout, options.muted, options.solo);
        settings.gainDb = options.gainDb;
        settings.rendererOn = ! options.bypass;
        return settings;
    }

    const SpeakerLayoutDefinition& layoutForFile (const RenderOptions& options, const juce::File& file, int numChannels)
    {
        const auto channels = juce::String (numChannels) + (numChannels == 1 ? " channel" : " channels");

        if (options.layout.isEmpty())
        {
            try
            {
                return defaultLayoutFor (numChannels);
            }
            catch (const RenderError& e)
            {
                throw RenderError (file.getFullPathName() + " has " + channels + ", but " + e.what());
            }
        }

        const auto& layout = layoutNamed (options.layout);

        if ((int) layout.speakers.size() != numChannels)
            throw RenderError ("\"" + layout.name + "\" has " + juce::String ((int) layout.speakers.size())
                               + " speakers, but " + file.getFullPathName() + " has " + channels);

        return layout;
    }

    juce::File pluginBundle (const RenderOptions& options)
    {
        const auto bundle = options.plugin.isNotEmpty() ? resolve (options.plugin) : host::defaultBundle();

        if (! bundle.exists())
            throw RenderError ("no plug-in at " + bundle.getFullPathName()
                               + (options.plugin.isEmpty() ? " (build the Tarnwell_VST3 target, or give --plugin)" : ""));

        return bundle;
    }

    void printPlan (const Job& job, const RenderOptions& options, juce::int64 outputFrames)
    {
        const auto& input = *job.input;
        const auto& settings = job.settings;
        const auto muted = settings.mutedLabels();

        std::cout << "Input:    " << job.inputName << " (" << input.getFormatName() << "), " << (int) input.numChannels
                  << " ch, " << juce::String (input.sampleRate, 0) << " Hz, " << seconds (input.lengthInSamples, input.sampleRate) << "\n"
                  << "Layout:   " << settings.layout.name
                  << (job.layoutFromChannelCount ? " (the first layout with this many speakers; --layout chooses another)" : "")
                  << "\n"
                  << "Speakers: " << speakerLabels (settings.layout).joinIntoString (" ")
                  << (muted.isEmpty() ? juce::String() : "  (off: " + muted.joinIntoString (" ") + ")") << "\n"
                  << "Settings: gain " << juce::String (settings.gainDb, 1) << " dB, renderer "
                  << (settings.rendererOn ? "on" : "off (bypass)") << ", block " << options.blockSize << "\n"
                  << "Output:   " << job.target.getFullPathName() << " (" << (options.floatOutput ? "32-bit float" : "24-bit")
                  << " WAV), " << seconds (outputFrames, input.sampleRate) << (options.includeTail ? " with the tail" : "") << "\n";
    }

    void printSummary (const RenderResult& result, const HostedRenderer& renderer, double sampleRate, double settleSeconds,
                       bool floatOutput)
    {
        const auto& levels = result.levels;
        const auto audioSeconds = (double) result.framesWritten / sampleRate;

        std::cout << "Plug-in:  " << renderer.pluginDescription() << "\n"
                  << "Peak:     left " << decibels (levels.peakDb (0)) << ", right " << decibels (levels.peakDb (1)) << "\n"
                  << "RMS:      left " << decibels (levels.rmsDb (0)) << ", right " << decibels (levels.rmsDb (1)) << "\n"
                  << "Speed:    " << juce::String (audioSeconds / juce::jmax (result.seconds, 1.0e-6), 1) << "x real time ("
                  << juce::String (result.seconds, 2) << " s; plug-in start-up " << juce::String (settleSeconds, 2) << " s)\n";

        if (! floatOutput && levels.overloads() > 0)
            std::cerr << programName << ": warning: " << levels.overloads()
                      << " samples exceeded full scale and were clipped; lower --gain or use --float\n";
    }

    int execute (Job& job, const RenderOptions& options)
    {
        const auto bundle = pluginBundle (options);
        const auto sampleRate = job.input->sampleRate;
        const auto tailFrames = options.includeTail ? responseTailFrames (sampleRate) : 0;

        if (options.dryRun)
        {
            printPlan (job, options, job.input->lengthInSamples + tailFrames);
            std::cout << "Dry run: nothing written.\n";
            return 0;
        }

        HostedRenderer renderer (bundle, sampleRate, options.blockSize, (int) job.input->numChannels);
        const auto settleStarted = juce::Time::getMillisecondCounterHiRes();
        renderer.configure (job.settings);
        const auto settleSeconds = (juce::Time::getMillisecondCounterHiRes() - settleStarted) / 1000.0;

        OutputFile output (job.target, sampleRate, 2, options.floatOutput);
        const auto result = renderFile (*job.input, renderer, output, options.blockSize, tailFrames);
        output.commit();

        printPlan (job, options, result.framesWritten);
        printSummary (result, renderer, sampleRate, settleSeconds, options.floatOutput);
        return 0;
    }

    int renderInputFile (const RenderOptions& options)
    {
        Job job;
        const auto inputFile = resolve (options.input);
        job.target = resolve (options.output);

        // Everything that can be checked is checked before anything is written.
        OutputFile::checkTarget (job.target, options.force, inputFile);
        job.input = openAudioInput (inputFile);
        job.inputName = inputFile.getFullPathName();
        job.settings = settingsFor (options, layoutForFile (options, inputFile, (int) job.input->numChannels));
        job.layoutFromChannelCount = options.layout.isEmpty();
        return execute (job, options);
    }

    int writeUnrendered (Job& job, const RenderOptions& options)
    {
        auto& input = *job.input;
        const auto numChannels = (int) input.numChannels;

        OutputFile output (job.target, input.sampleRate, numChannels, options.floatOutput);
        juce::AudioBuffer<float> block (numChannels, options.blockSize);

        for (juce::int64 position = 0; position < input.lengthInSamples; position += options.blockSize)
        {
            const auto numFrames = (int) juce::jmin ((juce::int64) options.blockSize, input.lengthInSamples - position);
            input.read (&block, 0, numFrames, position, true, true);
            output.write (block, numFrames);
        }

        output.commit();
        std::cout << "Wrote the unrendered speaker signal of \"" << job.settings.layout.name << "\": " << numChannels
                  << " ch, " << juce::String (input.sampleRate, 0) << " Hz, " << seconds (input.lengthInSamples, input.sampleRate)
                  << ", to " << job.target.getFullPathName() << "\n";
        return 0;
    }

    int renderDemo (const RenderOptions& options)
    {
        Job job;
        const auto& layout = layoutNamed (options.layout.isNotEmpty() ? options.layout
                                                                      : juce::String::fromUTF8 (DemoSignal::defaultLayout));
        const auto useDefaultTarget = options.output.isEmpty();
        job.target = resolve (useDefaultTarget ? juce::String (demoOutput) : options.output);

        const auto folder = job.target.getParentDirectory();

        if (useDefaultTarget && ! options.dryRun && ! folder.isDirectory())
            if (auto result = folder.createDirectory(); result.failed())
                throw RenderError ("cannot create " + folder.getFullPathName() + ": " + result.getErrorMessage());

        // The default demo file belongs to this tool and is replaced; a file the user names is not.
        if (! (useDefaultTarget && options.dryRun))
            OutputFile::checkTarget (job.target, options.force || useDefaultTarget, {});
        job.settings = settingsFor (options, layout);
        job.input = std::make_unique<DemoSignal> (layout);
        job.inputName = "demo";
        return options.unrendered && ! options.dryRun ? writeUnrendered (job, options) : execute (job, options);
    }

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

        return renderInputFile (options);
    }
} // namespace

} // namespace velnor::render

int main (int argc, char** argv)
{
    using namespace velnor::render;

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
