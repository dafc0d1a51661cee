#include "dsp/BandLimitedResampler.h"
#include "dsp/ImpulseResponseResampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velnor
{
namespace
{
    /** A tone burst under a Gaussian envelope: band-limited to a few hundred hertz around its
        frequency, so that sampling it at any rate gives the same signal. */
    double burst (double seconds, double frequency)
    {
        constexpr double centre = 0.01, width = 0.002;
        const auto envelope = std::exp (-std::pow ((seconds - centre) / width, 2.0));
        return envelope * std::sin (juce::MathConstants<double>::twoPi * frequency * seconds);
    }

    juce::AudioBuffer<float> sampled (double rate, double frequency, int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, (float) burst (i / rate, frequency));
            buffer.setSample (1, i, (float) -burst (i / rate, frequency));
        }
        return buffer;
    }
} // namespace

TEST (ImpulseResponseResampler, GivesTheSameFilterAtEveryRate)
{
    // A response sampled at 192 kHz and resampled must equal the same response sampled at the
    // new rate, scaled by the ratio of the rates (so that the filter's gain stays).
    constexpr double sourceRate = 192000.0;
    const auto source = sampled (sourceRate, 1000.0, 8192);

    for (const auto frequency : { 1000.0, 3000.0, 15000.0 })
    {
        const auto input = sampled (sourceRate, frequency, 8192);

        for (const auto targetRate : { 8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 176400.0, 384000.0 })
        {
            if (frequency > 0.4 * targetRate)
                continue;

            const auto output = ImpulseResponseResampler (sourceRate, targetRate).resample (input);
            ASSERT_EQ (output.getNumSamples(), juce::roundToInt (8192 * targetRate / sourceRate));
            ASSERT_EQ (output.getNumChannels(), 2);

            const auto scale = sourceRate / targetRate;
            double worst = 0.0;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < output.getNumSamples(); ++i)
                {
                    const auto expected = (channel == 0 ? 1.0 : -1.0) * scale * burst (i / targetRate, frequency);
                    worst = std::max (worst, std::abs (output.getSample (channel, i) - expected));
                }

            EXPECT_LT (worst / scale, 1.0e-3) << frequency << " Hz at " << targetRate;
        }
    }

    EXPECT_EQ (ImpulseResponseResampler (sourceRate, sourceRate).resample (source).getNumSamples(), 8192);
}

TEST (ImpulseResponseResampler, RemovesWhatTheNewRateCannotHold)
{
    // Content above the new Nyquist limit must vanish rather than fold back into the band.
    constexpr double sourceRate = 192000.0;

    for (const auto& [frequency, targetRate] : { std::pair { 30000.0, 44100.0 }, { 26000.0, 48000.0 }, { 9000.0, 11025.0 } })
    {
        const auto output = ImpulseResponseResampler (sourceRate, targetRate).resample (sampled (sourceRate, frequency, 8192));
        const auto scale = sourceRate / targetRate;
        EXPECT_LT (output.getMagnitude (0, output.getNumSamples()) / scale, 1.0e-3) << frequency << " Hz at " << targetRate;
    }
}

TEST (BandLimitedResampler, ThePlugInsAndTheGeneratorsWaysThroughTheFilterAgree)
{
    // The generator sums in double precision tap by tap, the plug-in in single precision from
    // the polyphase table: the same filter, so the same result within float rounding.
    juce::Random random (4);
    std::vector<double> input (6000);
    for (auto& sample : input)
        sample = random.nextDouble() - 0.5;

    const std::vector<float> single (input.begin(), input.end());

    for (const auto& [source, target] : { std::pair { 48000.0, 192000.0 }, { 192000.0, 48000.0 }, { 192000.0, 44100.0 }, { 96000.0, 11025.0 } })
    {
        const BandLimitedResampler resampler (source, target);
        const auto length = resampler.outputLengthFor (input.size());
        const auto reference = resampler.process (input, length);

        std::vector<float> output (length);
        const float* in[] = { single.data() };
        float* out[] = { output.data() };
        resampler.process (in, single.size(), out, length, 1);

        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            worst = std::max (worst, std::abs (output[i] - reference[i]));
            peak = std::max (peak, std::abs (reference[i]));
        }

        EXPECT_LT (worst, 1.0e-5 * peak) << source << " Hz to " << target << " Hz";
    }
}

} // namespace velnor
