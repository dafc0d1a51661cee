// Loads the built plug-in through the VST 3 interface and prints what a host sees: the
// registration data, which bus layouts it accepts, and whether it processes audio.

#include "PluginHost.h"

#include <iostream>

namespace
{
    using velnor::host::applyLayout;
    using velnor::host::namedChannelSet;

    juce::String describe (const juce::AudioChannelSet& set)
    {
        return juce::String (set.size()) + " ch (" + set.getDescription() + ")";
    }

    float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
    }

    // Selects a layout by writing to the parameter at index 2, so the plug-in's parameter order
    // matters here. Hosts set parameters in the range 0 to 1, and the layout ids run from 0 to 41:
    // id 5 is sent as 5 / 41 = 0.122, id 39 as 39 / 41 = 0.951. A change in the number of layouts
    // changes the divisor.
    void setLayout (juce::AudioPluginInstance& plugin, int layoutId)
    {
        plugin.getParameters()[2]->setValueNotifyingHost ((float) layoutId / 41.0f);
    }

    /** Renders blocks of input while the plug-in's message thread does its work. */
    void play (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int milliseconds)
    {
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            // What gets played is silence. The block is processed in place, so without this clear
            // the last output would be fed back in as input. On return the buffer holds the output
            // of the last block, and callers have to refill it.
            buffer.clear();
            plugin.processBlock (buffer, midi);
            velnor::host::pumpMessages (2);
        }
    }

    /** Interaural time and level difference of an impulse on one speaker of "5.1ch". */
    void reportBinauralCues (const juce::File& bundle)
    {
        constexpr double sampleRate = 48000.0;
        // The length must stay a multiple of the block size, because the probe copies whole
        // blocks: 8192 / 512 = 16 blocks, about 171 ms of response.
        constexpr int blockSize = 512, length = 8192;
        auto loaded = velnor::host::loadVst3 (bundle, sampleRate, blockSize);
        auto& plugin = *loaded.instance;
        applyLayout (plugin, namedChannelSet (6), namedChannelSet (2));
        setLayout (plugin, 5);
        plugin.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (6, blockSize);
        std::cout << "\nBinaural cues of 5.1ch speakers (impulse, 48 kHz):\n";

        // Sends a single full-scale sample into one input channel and collects both ears for 8192
        // samples. It shares the outer buffer with play(), which is fine because both clear it
        // before each block.
        const auto probe = [&] (int channel)
        {
            juce::AudioBuffer<float> ears (2, length);
            for (int start = 0; start < length; start += blockSize)
            {
                buffer.clear();
                if (start == 0)
                    buffer.setSample (channel, 0, 1.0f);
                juce::MidiBuffer midi;
                plugin.processBlock (buffer, midi);
                // Channels 0 and 1 carried input before the call and carry the ears after it, so
                // they are saved before the next pass clears them.
                ears.copyFrom (0, start, buffer, 0, 0, blockSize);
                ears.copyFrom (1, start, buffer, 1, 0, blockSize);
            }
            return ears;
        };

        // The chain is built on the plug-in's message thread, which takes longer on a busy
        // machine: probe until two responses in a row agree and both ears hear something.
        const auto isSettled = [] (const juce::AudioBuffer<float>& previous, const juce::AudioBuffer<float>& current)
        {
            float difference = 0.0f;
            for (int ear = 0; ear < 2; ++ear)
                for (int i = 0; i < length; ++i)
                    difference = juce::jmax (difference, std::abs (current.getSample (ear, i) - previous.getSample (ear, i)));

            // Two silent responses also agree perfectly, as can happen before the chain runs,
            // hence the demand for signal in both ears. The small tolerance accepts rounding-sized
            // differences between runs.
            return difference < 1.0e-6f && current.getMagnitude (0, 0, length) > 0.0f && current.getMagnitude (1, 0, length) > 0.0f;
        };

        for (const auto& [channel, name] : { std::pair { 0, "L30" }, std::pair { 1, "R30" }, std::pair { 2, "C" }, std::pair { 4, "Ls110" } })
        {
            auto ears = probe (channel);

            // Waits up to 400 rounds of 50 ms, about 20 s plus the probes, for each speaker. If no
            // two neighbours agree by then, the last response is the one measured.
            for (int attempt = 0; attempt < 400; ++attempt)
            {
                // The silence lets the tail of the previous probe die away, and gives the message
                // thread time to finish its work.
                play (plugin, buffer, 50);
                auto next = probe (channel);
                // Compared before the move below, which replaces the older response and leaves the
                // newer one emptied.
                const auto settled = isSettled (ears, next);
                ears = std::move (next);

                if (settled)
                    break;
            }

            // The ear whose response first reaches a tenth of its peak leads.
            const auto onset = [&ears] (int ear)
            {
                // The threshold follows each ear's own peak, so a quieter far ear is not timed
                // late just for its level: a peak of 0.4 gives a threshold of 0.04. A silent ear
                // has a threshold of 0 and reports sample 0.
                const auto peak = ears.getMagnitude (ear, 0, length);
                for (int i = 0; i < length; ++i)
                    if (std::abs (ears.getSample (ear, i)) >= 0.1f * peak)
                        return i;
                return length;
            };

            // Positive when the left ear leads: onsets at sample 20 on the left and 32 on the
            // right give 12 * 1000 / 48000 = 0.25 ms. One sample is about 0.021 ms, the finest
            // step this can show.
            const auto itdMs = (onset (1) - onset (0)) * 1000.0 / sampleRate;
            // Levels are taken over the whole response, not just the onset. Twice the RMS level on
            // the left gives about +6 dB.
            const auto ildDb = juce::Decibels::gainToDecibels (ears.getRMSLevel (0, 0, length))
                               - juce::Decibels::gainToDecibels (ears.getRMSLevel (1, 0, length));
            std::cout << "  " << juce::String (name).paddedRight (' ', 6) << " left ear leads by " << juce::String (itdMs, 3)
                      << " ms, left minus right level " << juce::String (ildDb, 1) << " dB\n";
        }
    }

    /** Time from a layout change to the new layout sounding: poll, fade-out, build, fade-in. */
    void reportLayoutSwitchTime (const juce::File& bundle)
    {
        // 480 samples are 10 ms at 48 kHz, matching the sleep at the end of each pass below.
        // Change both together, or the blocks no longer play at roughly real-time speed.
        constexpr int blockSize = 480;
        auto loaded = velnor::host::loadVst3 (bundle, 48000.0, blockSize);
        auto& plugin = *loaded.instance;
        applyLayout (plugin, namedChannelSet (24), namedChannelSet (2));
        plugin.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> buffer (24, blockSize);
        // Lets the starting layout get going first, so that the time measured is that of a switch
        // and not of the first build.
        play (plugin, buffer, 400);
        setLayout (plugin, 39);

        juce::Random random (9);
        juce::MidiBuffer midi;
        const auto changed = juce::Time::getMillisecondCounterHiRes();
        bool silent = false;

        // If no silence followed by sound turns up within 2000 blocks, the function ends without
        // printing a time.
        for (int block = 0; block < 2000; ++block)
        {
            // Fresh noise goes in for every block, since processing overwrites the buffer. With
            // the input never pausing, a block of exact zeros at the output marks the gap between
            // the two layouts.
            for (int channel = 0; channel < 24; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

            plugin.processBlock (buffer, midi);
            const auto level = buffer.getRMSLevel (0, 0, blockSize);
            // Latches at the first silent block. Sound before that still belongs to the old layout
            // and must not stop the clock; the first sound after it is the new one.
            silent = silent || level == 0.0f;

            if (silent && level > 0.0f)
            {
                std::cout << "\nStereo -> 22.2ch: the new layout sounds " << juce::String (juce::Time::getMillisecondCounterHiRes() - changed, 0)
                          << " ms after the change (wall clock, blocks played in real time)\n";
                return;
            }

            juce::Thread::sleep (10);
            velnor::host::pumpMessages (1);
        }
    }

    // Reports rather than judges: a refused layout is printed and the result is still 0. Only an
    // exception leads to a failing exit code.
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

        // Read before the probes below, which change the buses.
        std::cout << "\nDefault buses: in " << describe (instance.getChannelLayoutOfBus (true, 0))
                  << ", out " << describe (instance.getChannelLayoutOfBus (false, 0)) << "\n\n"
                  << "Bus layouts (input / output):\n";

        int accepted = 0;
        for (int numIns = 1; numIns <= 24; ++numIns)
            accepted += applyLayout (instance, namedChannelSet (numIns), juce::AudioChannelSet::stereo()) ? 1 : 0;

        std::cout << "  inputs of 1 to 24 channels with stereo out: " << accepted << " of 24 accepted\n"
                  << "  24 in / 24 out: " << (applyLayout (instance, namedChannelSet (24), namedChannelSet (24)) ? "accepted" : "refused") << "\n"
                  << "  25 in / stereo out: " << (applyLayout (instance, namedChannelSet (25), namedChannelSet (2)) ? "accepted" : "refused") << "\n"
                  << "  stereo in / mono out: " << (applyLayout (instance, namedChannelSet (2), namedChannelSet (1)) ? "accepted" : "refused") << "\n";

        // The probes above leave the buses in whatever state they ended in, so the layout needed
        // for the render is requested again before preparing.
        applyLayout (instance, namedChannelSet (6), namedChannelSet (6));
        setLayout (instance, 5);
        instance.prepareToPlay (sampleRate, blockSize);

        juce::Random random (1);
        juce::AudioBuffer<float> buffer (6, blockSize);
        juce::MidiBuffer midi;
        play (instance, buffer, 600); // the first chain is built and faded in

        // 50 blocks are about 0.53 s of noise. Each one overwrites the last, so the peaks printed
        // below describe the final block alone.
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

        // Both reports load an instance of their own, so the layouts and audio used above do not
        // carry over into their measurements.
        reportBinauralCues (bundle);
        reportLayoutSwitchTime (bundle);
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    // Declared outside the try block so that it outlives the plug-in instances, which are
    // destroyed when run() returns or throws.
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
