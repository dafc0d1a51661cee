#include "TestUtilities.h"

#include "layouts/ImpulseResponseSet.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include "dsp/RealFft.h"

#include <algorithm>
#include <atomic>
#include <random>

#include <unistd.h>
#include <cmath>

namespace velnor::test
{

juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, int channel, int position)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    buffer.setSample (channel, position, 1.0f);
    return buffer;
}

juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));

    return buffer;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float amplitude)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

juce::AudioBuffer<float> renderBlocks (const juce::AudioBuffer<float>& input, int blockSize, int numProcessChannels,
                                       const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    const auto total = input.getNumSamples();
    juce::AudioBuffer<float> output (numProcessChannels, total);
    juce::AudioBuffer<float> block (numProcessChannels, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        block.setSize (numProcessChannels, n, false, false, true);
        block.clear();

        for (int channel = 0; channel < juce::jmin (numProcessChannels, input.getNumChannels()); ++channel)
            block.copyFrom (channel, 0, input, channel, start, n);

        process (block);

        for (int channel = 0; channel < numProcessChannels; ++channel)
            output.copyFrom (channel, start, block, channel, 0, n);
    }

    return output;
}

std::vector<double> convolve (const float* signal, int signalLength, const float* response, int responseLength, int outputLength)
{
    std::vector<double> result ((size_t) outputLength, 0.0);

    for (int i = 0; i < signalLength; ++i)
    {
        if (signal[i] == 0.0f)
            continue;

        for (int k = 0; k < responseLength && i + k < outputLength; ++k)
            result[(size_t) (i + k)] += (double) signal[i] * (double) response[k];
    }

    return result;
}

float maxAbsDifference (const float* a, const float* b, int numSamples)
{
    float result = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        result = juce::jmax (result, std::abs (a[i] - b[i]));

    return result;
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        runMessageLoop (5);
    }

    return true;
}

std::vector<float> makePeriodicPinkNoise (int period, double sampleRate, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * juce::MathConstants<double>::pi);
    AlignedFloats spectrum ((size_t) period + 2), time ((size_t) period);
    spectrum.clear();

    for (int bin = 1; bin < period / 2; ++bin)
    {
        const auto frequency = bin * sampleRate / period;
        const auto angle = phase (random);

        if (frequency < 20.0 || frequency > 20000.0)
            continue;

        spectrum.data()[2 * bin] = (float) (std::cos (angle) / std::sqrt (frequency));
        spectrum.data()[2 * bin + 1] = (float) (std::sin (angle) / std::sqrt (frequency));
    }

    RealFft (period).inverse (spectrum.data(), time.data());

    double power = 0.0;
    for (size_t n = 0; n < (size_t) period; ++n)
        power += (double) time.data()[n] * time.data()[n];

    const auto scale = 0.1 / std::sqrt (power / period);
    std::vector<float> noise ((size_t) period);
    for (size_t n = 0; n < noise.size(); ++n)
        noise[n] = (float) (time.data()[n] * scale);

    return noise;
}

double onsetOf (const float* samples, int length)
{
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (samples[i]));

    const auto threshold = peak * 0.1f;
    for (int i = 1; i < length; ++i)
        if (std::abs (samples[i]) >= threshold)
            return i - 1 + (threshold - std::abs (samples[i - 1])) / (std::abs (samples[i]) - std::abs (samples[i - 1]));

    return 0.0;
}

double powerAboveDb (const float* samples, int numSamples, double sampleRate, double frequency)
{
    RealFft fft (numSamples);
    AlignedFloats windowed ((size_t) numSamples), spectrum ((size_t) numSamples + 2);

    for (int n = 0; n < numSamples; ++n)
        windowed.data()[n] = samples[n] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / numSamples));

    fft.forward (windowed.data(), spectrum.data());

    double total = 0.0, high = 0.0;
    const auto firstHighBin = (int) std::ceil (frequency * numSamples / sampleRate);

    for (int bin = 0; bin <= numSamples / 2; ++bin)
    {
        const auto power = (double) spectrum.data()[2 * bin] * spectrum.data()[2 * bin]
                           + (double) spectrum.data()[2 * bin + 1] * spectrum.data()[2 * bin + 1];
        total += power;

        if (bin >= firstHighBin)
            high += power;
    }

    return 10.0 * std::log10 (high / total);
}

juce::File makeScratchFolder (const juce::String& prefix)
{
    static std::atomic<int> count { 0 };
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile (prefix + "-" + juce::String ((int) getpid()) + "-" + juce::String (++count));

    // What an earlier process of the same number left behind is not this one's.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

std::vector<std::array<std::vector<float>, 2>> decodeLibraryResponses (SpeakerLayoutID layout)
{
    std::vector<std::array<std::vector<float>, 2>> responses;
    juce::WavAudioFormat wav;

    for (const auto& resource : getImpulseResponseSet (layout))
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (resource.data, (size_t) resource.size, false), true));
        EXPECT_NE (reader, nullptr);

        if (reader == nullptr)
            return responses;

        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        auto& speaker = responses.emplace_back();
        for (int ear = 0; ear < 2; ++ear)
            speaker[(size_t) ear].assign (buffer.getReadPointer (ear), buffer.getReadPointer (ear) + buffer.getNumSamples());
    }

    return responses;
}

} // namespace velnor::test
