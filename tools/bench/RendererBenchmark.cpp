// Prints what the renderer costs: real-time factor per layout and block size, the time to
// prepare a layout, the memory a prepared renderer adds, and the speed of the FFT it runs on.

#include "dsp/BinauralProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** Resident memory of this process in bytes. */
    long residentBytes()
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * 4096;
    }

    void benchmarkLayout (velnor::SpeakerLayoutID layoutId)
    {
        constexpr double sampleRate = 48000.0;
        const auto& layout = velnor::findLayout (layoutId);
        const auto numSpeakers = (int) layout.speakers.size();

        for (const auto blockSize : { 64, 256, 1024 })
        {
            const auto memoryBefore = residentBytes();
            const auto prepareStart = Clock::now();

            velnor::BinauralProcessor renderer (layoutId);
            renderer.setPlayConfigDetails (numSpeakers, 2, sampleRate, blockSize);
            renderer.prepareToPlay (sampleRate, blockSize);

            const auto prepareSeconds = secondsSince (prepareStart);
            const auto memoryAdded = residentBytes() - memoryBefore;

            juce::AudioBuffer<float> buffer (juce::jmax (numSpeakers, 2), blockSize);
            juce::Random random (1);
            juce::MidiBuffer midi;
            const auto audioSeconds = 5.0;
            const auto numBlocks = (int) (audioSeconds * sampleRate / blockSize);

            const auto cpuStart = std::clock();
            for (int block = 0; block < numBlocks; ++block)
            {
                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, 0, random.nextFloat() - 0.5f);

                renderer.processBlock (buffer, midi);
            }
            const auto cpuSeconds = double (std::clock() - cpuStart) / CLOCKS_PER_SEC;

            std::printf ("%-20s %2d speakers  block %4d  real-time factor %.4f  prepare %6.1f ms  memory +%5.1f MB\n",
                         layout.name.toRawUTF8(), numSpeakers, blockSize, cpuSeconds / (numBlocks * blockSize / sampleRate),
                         prepareSeconds * 1000.0, memoryAdded / 1.0e6);
        }
    }

    void benchmarkFft()
    {
        std::printf ("\nReal FFT, forward + inverse, per transform pair:\n");

        for (const auto order : { 7, 9, 11 })
        {
            const auto size = 1 << order;
            constexpr int repeats = 200000;

            juce::dsp::FFT juceFft (order);
            std::vector<float> data ((size_t) size * 2, 0.0f);
            juce::Random random (3);
            for (int i = 0; i < size; ++i)
                data[(size_t) i] = random.nextFloat();

            auto start = Clock::now();
            for (int r = 0; r < repeats; ++r)
            {
                juceFft.performRealOnlyForwardTransform (data.data(), true);
                juceFft.performRealOnlyInverseTransform (data.data());
            }
            const auto juceNs = secondsSince (start) * 1e9 / repeats;

            auto* in = fftwf_alloc_real ((size_t) size);
            auto* spectrum = fftwf_alloc_complex ((size_t) size / 2 + 1);
            auto forward = fftwf_plan_dft_r2c_1d (size, in, spectrum, FFTW_MEASURE);
            auto inverse = fftwf_plan_dft_c2r_1d (size, spectrum, in, FFTW_MEASURE);
            for (int i = 0; i < size; ++i)
                in[i] = random.nextFloat();

            start = Clock::now();
            for (int r = 0; r < repeats; ++r)
            {
                fftwf_execute (forward);
                fftwf_execute (inverse);
            }
            const auto fftwNs = secondsSince (start) * 1e9 / repeats;

            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);
            fftwf_free (in);
            fftwf_free (spectrum);

            std::printf ("  size %5d  built-in %8.0f ns  FFTW %8.0f ns  ratio %.2f\n", size, juceNs, fftwNs, juceNs / fftwNs);
        }
    }
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Binaural renderer at 48 kHz (CPU seconds per second of audio):\n");
    for (auto layout : { velnor::SpeakerLayoutID::stereo, velnor::SpeakerLayoutID::surround51,
                         velnor::SpeakerLayoutID::surround714Tp45, velnor::SpeakerLayoutID::surround222 })
        benchmarkLayout (layout);

    benchmarkFft();
    return 0;
}
