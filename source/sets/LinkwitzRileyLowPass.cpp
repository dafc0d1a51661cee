#include "LinkwitzRileyLowPass.h"

#include <cmath>

namespace velnor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
}

//==============================================================================
LinkwitzRileyLowPass::LinkwitzRileyLowPass (double cutoffHz, double sampleRate)
{
    // Bilinear transform with the cutoff pre-warped, so the -6 dB point sits exactly at cutoffHz.
    const auto k = std::tan (pi * cutoffHz / sampleRate);
    const auto q = 1.0 / std::sqrt (2.0);
    const auto norm = 1.0 / (1.0 + k / q + k * k);

    b0 = k * k * norm;
    b1 = 2.0 * b0;
    b2 = b0;
    a1 = 2.0 * (k * k - 1.0) * norm;
    a2 = (1.0 - k / q + k * k) * norm;
}

void LinkwitzRileyLowPass::process (std::vector<double>& signal) const
{
    for (int section = 0; section < 2; ++section)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (auto& sample : signal)
        {
            const auto x0 = sample;
            const auto y0 = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x0;
            y2 = y1;
            y1 = y0;
            sample = y0;
        }
    }
}

} // namespace velnor
