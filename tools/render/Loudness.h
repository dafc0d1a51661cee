#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

namespace velnor::render
{

/** The integrated loudness (EBU R 128 / ITU-R BS.1770, LUFS) and true peak (dBTP) of a stereo
    signal, measured with libebur128 as it passes block by block. */
class Loudness
{
public:
    Loudness (double sampleRate);
    ~Loudness();

    void add (const juce::AudioBuffer<float>& stereo, int numSamples);

    /** -inf when nothing rose above the measurement's absolute gate (-70 LUFS). */
    double integratedLufs() const;

    /** The higher of the two channels' true peaks; -inf for silence. */
    double truePeakDb() const;

private:
    ebur128_state* state = nullptr;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (Loudness)
};

} // namespace velnor::render
