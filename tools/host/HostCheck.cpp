// Loads the built plug-in through the VST 3 interface and prints what a host sees: the
// registration data, which bus layouts it accepts, and whether it processes audio.

#include "PluginHost.h"

#include <iostream>

namespace
{
    using velnor::host::namedChannelSet;

    juce::String describe (const juce::AudioChannelSet& set)
    {
        return juce::String (set.size()) + " ch (" + set.getDescription() + ")";
    }

    bool tryLayout (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return plugin.setBusesLayout (layout);
    }

    float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
    }

    int run (const juce::File& bundle)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;

        auto plugin = velnor::host::loadVst3 (bundle, sampleRate, blockSize);
        const auto& d = plugin.description;
        auto& instance = *plugin.instance;

        std::cout << "Plug-in:     " << d.name << "\n"
                  << "Vendor:      " << d.manufacturerName << "\n"
                  << "Version:     " << d.version << "\n"
                  << "Categories:  " << d.category << "\n"
                  << "Kind:        " << (d.isInstrument ? "instrument" : "audio effect") << "\n"
                  << "Latency:     " << instance.getLatencySamples() << " samples\n"
                  << "Tail:        " << instance.getTailLengthSeconds() << " s\n"
                  << "MIDI:        " << (instance.acceptsMidi() ? "in " : "") << (instance.producesMidi() ? "out" : "")
                  << (instance.acceptsMidi() || instance.producesMidi() ? "" : "none") << "\n"
                  << "Parameters:  ";

        for (auto* parameter : instance.getParameters())
            std::cout << "\"" << parameter->getName (64) << "\" ";

        std::cout << "\nDefault buses: in " << describe (instance.getChannelLayoutOfBus (true, 0))
                  << ", out " << describe (instance.getChannelLayoutOfBus (false, 0)) << "\n\n"
                  << "Bus layouts (input / output):\n";

        int accepted = 0;
        for (int numIns = 1; numIns <= 24; ++numIns)
            accepted += tryLayout (instance, namedChannelSet (numIns), juce::AudioChannelSet::stereo()) ? 1 : 0;

        std::cout << "  inputs of 1 to 24 channels with stereo out: " << accepted << " of 24 accepted\n"
                  << "  24 in / 24 out: " << (tryLayout (instance, namedChannelSet (24), namedChannelSet (24)) ? "accepted" : "refused") << "\n"
                  << "  25 in / stereo out: " << (tryLayout (instance, namedChannelSet (25), namedChannelSet (2)) ? "accepted" : "refused") << "\n"
                  << "  stereo in / mono out: " << (tryLayout (instance, namedChannelSet (2), namedChannelSet (1)) ? "accepted" : "refused") << "\n";

        tryLayout (instance, namedChannelSet (6), namedChannelSet (6));
        instance.prepareToPlay (sampleRate, blockSize);

        juce::Random random (1);
        juce::AudioBuffer<float> buffer (6, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 50; ++block)
        {
            for (int channel = 0; channel < 6; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

            instance.processBlock (buffer, midi);
            velnor::host::pumpMessages (2);
        }

        std::cout << "\nProcessing 5.1 in / 5.1 out, noise on every input, output peaks:";
        for (int channel = 0; channel < 6; ++channel)
            std::cout << " " << juce::String (peakOf (buffer, channel), 3);
        std::cout << "\n";

        instance.releaseResources();
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : velnor::host::defaultBundle();

    try
    {
        return run (bundle);
    }
    catch (const std::exception& e)
    {
        std::cerr << "tarnwell-hostcheck: " << e.what() << "\n";
        return 1;
    }
}
