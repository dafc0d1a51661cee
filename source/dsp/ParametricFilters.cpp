#include "ParametricFilters.h"

#include <cmath>

namespace velnor
{

namespace
{
    constexpr double twoPi = 6.28318530717958647692;
}

BiquadCoefficients BiquadCoefficients::design (const ParametricFilter& filter, double sampleRate)
{
    using Type = ParametricFilter::Type;

    const auto w0 = twoPi * filter.frequency / sampleRate;
    const auto cosW = std::cos (w0);
    const auto alpha = std::sin (w0) / (2.0 * filter.q);
    const auto a = std::pow (10.0, filter.gainDb / 40.0);
    const auto shelfAlpha = 2.0 * std::sqrt (a) * alpha;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (filter.type)
    {
        case Type::peaking:
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * cosW;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha / a;
            break;

        case Type::lowShelf:
            b0 = a * ((a + 1.0) - (a - 1.0) * cosW + shelfAlpha);
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW);
            b2 = a * ((a + 1.0) - (a - 1.0) * cosW - shelfAlpha);
            a0 = (a + 1.0) + (a - 1.0) * cosW + shelfAlpha;
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW);
            a2 = (a + 1.0) + (a - 1.0) * cosW - shelfAlpha;
            break;

        case Type::highShelf:
            b0 = a * ((a + 1.0) + (a - 1.0) * cosW + shelfAlpha);
            b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW);
            b2 = a * ((a + 1.0) + (a - 1.0) * cosW - shelfAlpha);
            a0 = (a + 1.0) - (a - 1.0) * cosW + shelfAlpha;
            a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW);
            a2 = (a + 1.0) - (a - 1.0) * cosW - shelfAlpha;
            break;

        case Type::lowPass:
            b0 = (1.0 - cosW) / 2.0;
            b1 = 1.0 - cosW;
            b2 = (1.0 - cosW) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case Type::highPass:
            b0 = (1.0 + cosW) / 2.0;
            b1 = -(1.0 + cosW);
            b2 = (1.0 + cosW) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case Type::notch:
            b0 = 1.0;
            b1 = -2.0 * cosW;
            b2 = 1.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case Type::allPass:
            b0 = 1.0 - alpha;
            b1 = -2.0 * cosW;
            b2 = 1.0 + alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

std::complex<double> BiquadCoefficients::responseAt (double frequency, double sampleRate) const noexcept
{
    const auto z1 = std::polar (1.0, -twoPi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

//==============================================================================
BiquadCascade::BiquadCascade (std::vector<BiquadCoefficients> cascade)
    : sections (std::move (cascade)), states (sections.size())
{
}

void BiquadCascade::process (double* samples, int numSamples) noexcept
{
    for (size_t s = 0; s < sections.size(); ++s)
    {
        const auto& c = sections[s];
        auto z1 = states[s].z1, z2 = states[s].z2;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            samples[i] = y;
        }

        // Denormals would slow the loop to a crawl once the input falls silent.
        states[s] = { std::abs (z1) < 1.0e-30 ? 0.0 : z1, std::abs (z2) < 1.0e-30 ? 0.0 : z2 };
    }
}

void BiquadCascade::reset() noexcept
{
    for (auto& state : states)
        state = {};
}

} // namespace velnor
