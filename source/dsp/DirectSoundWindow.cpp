#include "DirectSoundWindow.h"

#include <algorithm>
#include <cmath>

namespace velnor
{

namespace
{
    struct Edges
    {
        double start, end, fade, endFade;
    };

    Edges edgesFor (double onset, double sampleRate, bool isLowFrequency)
    {
        const auto end = isLowFrequency ? DirectSoundWindow::lowFrequencyEndSeconds : DirectSoundWindow::endSeconds;
        const auto endFade = isLowFrequency ? DirectSoundWindow::lowFrequencyFadeSeconds : DirectSoundWindow::fadeSeconds;
        return { onset + DirectSoundWindow::startSeconds * sampleRate, onset + end * sampleRate,
                 DirectSoundWindow::fadeSeconds * sampleRate, endFade * sampleRate };
    }

    double rise (double inside, double fade)
    {
        constexpr double pi = 3.14159265358979323846;
        return inside <= 0.0 ? 0.0 : inside >= fade ? 1.0 : 0.5 - 0.5 * std::cos (pi * inside / fade);
    }
} // namespace

std::vector<float> DirectSoundWindow::shape (double onset, double sampleRate, int length, bool isLowFrequency)
{
    const auto edges = edgesFor (onset, sampleRate, isLowFrequency);
    std::vector<float> window ((size_t) std::max (0, length));

    for (size_t n = 0; n < window.size(); ++n)
        window[n] = (float) std::min (rise ((double) n - edges.start, edges.fade), rise (edges.end - (double) n, edges.endFade));

    return window;
}

int DirectSoundWindow::lengthFor (double onset, double sampleRate, bool isLowFrequency)
{
    return std::max (1, (int) std::ceil (edgesFor (onset, sampleRate, isLowFrequency).end) + 1);
}

template <typename Sample>
double findOnset (const Sample* samples, int length, double thresholdDb)
{
    double peak = 0.0;

    for (int n = 0; n < length; ++n)
        peak = std::max (peak, (double) std::abs (samples[n]));

    if (peak <= 0.0)
        return 0.0;

    const auto threshold = peak * std::pow (10.0, thresholdDb / 20.0);

    for (int n = 0; n < length; ++n)
    {
        const auto magnitude = (double) std::abs (samples[n]);

        if (magnitude >= threshold)
        {
            if (n == 0)
                return 0.0;

            // Linear interpolation between the two samples around the crossing gives the onset
            // to a fraction of a sample, which interaural time differences need.
            const auto previous = (double) std::abs (samples[n - 1]);
            return (double) (n - 1) + (threshold - previous) / (magnitude - previous);
        }
    }

    return 0.0;
}

template double findOnset<float> (const float*, int, double);
template double findOnset<double> (const double*, int, double);

} // namespace velnor
