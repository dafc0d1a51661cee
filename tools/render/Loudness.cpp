/*
 * Measures a stereo signal by feeding its blocks to one libebur128 state and reading loudness and
 * true peak back from it. add() interleaves a block and has to see the signal in order, from its
 * first block to its last. Both getters report on what was added up to then, so they describe the
 * whole signal only after the final block.
 */
#include "Loudness.h"

#include "RenderError.h"

#include <cmath>
#include <limits>

namespace velnor::render
{

Loudness::Loudness (double sampleRate)
    : state (ebur128_init (2, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK))
{
    if (state == nullptr)
        throw RenderError ("cannot measure loudness at " + juce::String (sampleRate) + " Hz");

    // The ears are a stereo pair: each weighs 1, as BS.1770 weighs the front left and right.
    ebur128_set_channel (state, 0, EBUR128_LEFT);
    ebur128_set_channel (state, 1, EBUR128_RIGHT);
}

Loudness::~Loudness()
{
    ebur128_destroy (&state);
}

void Loudness::add (const juce::AudioBuffer<float>& stereo, int numSamples)
{
    interleaved.resize ((size_t) numSamples * 2);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* source = stereo.getReadPointer (channel);

        // The library takes frames, not planes: frame 3 of the right channel lands at index 3 * 2
        // + 1 = 7.
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) i * 2 + (size_t) channel] = source[i];
    }

    if (ebur128_add_frames_float (state, interleaved.data(), (size_t) numSamples) != EBUR128_SUCCESS)
        throw RenderError ("the loudness measurement ran out of memory");
}

double Loudness::integratedLufs() const
{
    double lufs = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global (state, &lufs);
    return lufs;
}

double Loudness::truePeakDb() const
{
    double peak = 0.0;

    for (unsigned int channel = 0; channel < 2; ++channel)
    {
        double channelPeak = 0.0;

        if (ebur128_true_peak (state, channel, &channelPeak) == EBUR128_SUCCESS)
            peak = std::max (peak, channelPeak);
    }

    // The library's peak is linear, so 0.5 gives -6.02 dBTP; zero never reaches the logarithm.
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}

} // namespace velnor::render
