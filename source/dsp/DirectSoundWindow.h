#pragma once

#include <vector>

namespace velnor
{

/** The stretch of a speaker's response that is its direct sound: from 0.75 ms before its onset
    to 2.5 ms after it, with raised-cosine edges of 0.5 ms inside, the stretch the library's
    direct sounds were matched over. The first reflections of the room arrive about 3 ms after
    the direct sound, so what lies outside is the room.

    A low-frequency speaker has no direction to tell from its room within a few milliseconds:
    its low-pass alone rings for about ten. Its direct sound is the first 12 ms after its onset,
    with a 2 ms edge at the end. */
struct DirectSoundWindow
{
    static constexpr double startSeconds = -0.00075;
    static constexpr double endSeconds = 0.0025;
    static constexpr double fadeSeconds = 0.0005;
    static constexpr double lowFrequencyEndSeconds = 0.012;
    static constexpr double lowFrequencyFadeSeconds = 0.002;

    /** The window's first `length` taps for a response whose leading onset lies at `onset`
        samples, at sampleRate. */
    static std::vector<float> shape (double onset, double sampleRate, int length, bool isLowFrequency = false);

    /** How many first taps the window reaches: those after are zero. */
    static int lengthFor (double onset, double sampleRate, bool isLowFrequency = false);
};

/** The fractional sample position at which |samples| first reaches thresholdDb under their
    peak, interpolated between the samples around the crossing; 0 for silence. */
template <typename Sample>
double findOnset (const Sample* samples, int length, double thresholdDb = -20.0);

/** The earlier of the two ears' onsets. */
template <typename Sample>
double findLeadingOnset (const Sample* left, const Sample* right, int length, double thresholdDb = -20.0)
{
    const auto leftOnset = findOnset (left, length, thresholdDb);
    const auto rightOnset = findOnset (right, length, thresholdDb);
    return leftOnset < rightOnset ? leftOnset : rightOnset;
}

} // namespace velnor
