#pragma once

#include "dsp/HeadOrientation.h"
#include "layouts/SpeakerLayoutCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <vector>

namespace velnor::test
{

/** A buffer of the given size with a unit impulse at `position` on one channel. */
juce::AudioBuffer<float> makeImpulse (int numChannels, int numSamples, int channel, int position = 0);

/** A sine of the given amplitude on every channel. */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, double sampleRate, float amplitude = 1.0f);

/** Reproducible white noise in [-amplitude, amplitude]. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed, float amplitude = 0.5f);

/** Periodic pink noise at an RMS level of 0.1: random phases, magnitudes falling 3 dB per octave
    from 20 Hz to 20 kHz; its steady state through a response shorter than the period is exact. */
std::vector<float> makePeriodicPinkNoise (int period, double sampleRate, unsigned seed);

/** Feeds `input` through `process` in blocks of `blockSize` and returns the concatenated output
    (same channel count as the processed blocks). */
juce::AudioBuffer<float> renderBlocks (const juce::AudioBuffer<float>& input, int blockSize, int numProcessChannels,
                                       const std::function<void (juce::AudioBuffer<float>&)>& process);

/** Plain time-domain convolution, the reference for rendered audio. */
std::vector<double> convolve (const float* signal, int signalLength, const float* response, int responseLength, int outputLength);

/** The largest absolute difference between two channels over `numSamples`. */
float maxAbsDifference (const float* a, const float* b, int numSamples);

/** Where a signal first reaches a tenth of its peak, to a fraction of a sample (interpolated
    between the two samples around the crossing); 0 for silence. */
double onsetOf (const float* samples, int length);

/** How far the power above `frequency` lies under the whole power of the signal, in dB
    (negative), from a Hann-windowed spectrum of numSamples (a power of two). */
double powerAboveDb (const float* samples, int numSamples, double sampleRate, double frequency);

/** Pumps the message loop for the given time, so timers and async calls run. */
void runMessageLoop (int milliseconds);

/** Pumps the message loop until `condition` holds or the time runs out; returns the condition. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

/** The library's responses of a layout as they are stored (192 kHz), decoded with the WAV reader
    directly: [speaker][ear] → samples. */
std::vector<std::array<std::vector<float>, 2>> decodeLibraryResponses (SpeakerLayoutID layout);

/** A new, empty folder under the temporary folder, named by the prefix, this process and a count:
    test programs run side by side, and a name that is only free when it is chosen may be taken
    by another before it is made. */
juce::File makeScratchFolder (const juce::String& prefix);

/** A scratch folder that is removed with everything in it when it goes. */
struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& prefix) : folder (makeScratchFolder (prefix)) {}
    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

/** The yaw of an orientation, in degrees. */
inline double yawOf (const Rotation& rotation)
{
    double yaw, pitch, roll;
    rotation.toYawPitchRoll (yaw, pitch, roll);
    return yaw;
}

} // namespace velnor::test
