// Long run: renders 22.2ch audio through the plug-in processor faster than real time, with a
// layout change every few seconds and random parameter moves, and checks that the output never
// holds NaN, infinity or values beyond ±2.0 and that memory stays flat.
//
//   tarnwell-soak [seconds of audio, default 3600]

#include "core/PluginProcessor.h"
#include "parameters/ParameterIDs.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace
{
    long residentKilobytes()
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * 4;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512, numChannels = 24;
    const auto totalSeconds = argc > 1 ? std::atof (argv[1]) : 3600.0;
    const auto totalBlocks = (long) (totalSeconds * sampleRate / blockSize);

    velnor::AudioPluginAudioProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::discreteChannels (numChannels));
    buses.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (buses);
    processor.prepareToPlay (sampleRate, blockSize);

    auto& parameters = processor.getApvtsManager();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (2026);

    long badSamples = 0, layoutChanges = 0;
    float peak = 0.0f;
    long firstMinuteKb = 0, maximumKb = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (long block = 0; block < totalBlocks; ++block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            for (int i = 0; i < blockSize; ++i)
                samples[i] = 0.5f * (random.nextFloat() - 0.5f);
        }

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = buffer.getSample (channel, i);
                if (! std::isfinite (x) || std::abs (x) > 2.0f)
                    ++badSamples;
                peak = std::max (peak, std::abs (x));
            }

        // Every block is about 10.7 ms of audio: a layout change every ~3 s, moves every ~0.5 s.
        if (block % 280 == 0)
        {
            parameters.setChoiceIndex (velnor::ParameterIDs::channelConfig, random.nextInt (velnor::numSelectableLayouts));
            ++layoutChanges;
        }

        if (block % 47 == 0)
        {
            parameters.setValue (velnor::ParameterIDs::masterGain, -48.0f + 60.0f * random.nextFloat());
            parameters.setBoolValue (velnor::ParameterIDs::tarnOn, random.nextInt (4) != 0);
        }

        if (block % 8 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (block % 4688 == 0)
        {
            const auto kb = residentKilobytes();
            maximumKb = std::max (maximumKb, kb);
            if (block * blockSize >= (long) (60 * sampleRate) && firstMinuteKb == 0)
                firstMinuteKb = kb;
            std::fprintf (stderr, "\r%6.0f s of audio, %ld MB resident, %ld layout changes", block * blockSize / sampleRate, kb / 1024, layoutChanges);
        }
    }

    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    std::printf ("\nRendered %.0f s of 22.2ch audio in %.0f s (%.1fx real time), %ld layout changes\n",
                 totalSeconds, wallSeconds, totalSeconds / wallSeconds, layoutChanges);
    std::printf ("Output peak %.3f, samples that were NaN, infinite or beyond 2.0: %ld\n", peak, badSamples);
    std::printf ("Resident memory after the first minute %ld MB, highest %ld MB, at the end %ld MB\n",
                 firstMinuteKb / 1024, maximumKb / 1024, residentKilobytes() / 1024);

    return badSamples == 0 ? 0 : 1;
}
