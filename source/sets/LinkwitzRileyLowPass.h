#pragma once

#include <vector>

namespace velnor
{

/** Fourth-order Linkwitz–Riley low-pass: two identical second-order Butterworth sections, so
    that it sums flat with the matching high-pass a bass-managed system would use. The library's
    and a measured room's low-frequency speakers are treated with it. */
class LinkwitzRileyLowPass
{
public:
    LinkwitzRileyLowPass (double cutoffHz, double sampleRate);

    void process (std::vector<double>& signal) const;

private:
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

} // namespace velnor
