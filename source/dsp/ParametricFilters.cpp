#include "ParametricFilters.h"

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define TARNWELL_FUSED_SECTIONS 1
#endif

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
StereoBiquadCascade::StereoBiquadCascade (double cascadeGain, const std::vector<BiquadCoefficients>& cascade)
    : gain (cascadeGain), states (cascade.size()), run (fastestRun())
{
    for (const auto& c : cascade)
        sections.push_back ({ Pair { c.b0, c.b0 }, Pair { c.b1, c.b1 }, Pair { c.b2, c.b2 }, Pair { c.a1, c.a1 }, Pair { c.a2, c.a2 } });

    reset();
}

void StereoBiquadCascade::runPlain (const Section* sections, State* states, size_t numSections, double gain,
                                    float* left, float* right, int numSamples) noexcept
{
    const Pair g { gain, gain };

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = Pair { (double) left[i], (double) right[i] } * g;

        for (size_t s = 0; s < numSections; ++s)
        {
            const auto& c = sections[s];
            auto& state = states[s];
            const auto y = c.b0 * x + state.z1;
            state.z1 = c.b1 * x - c.a1 * y + state.z2;
            state.z2 = c.b2 * x - c.a2 * y;
            x = y;
        }

        left[i] = (float) x[0];
        right[i] = (float) x[1];
    }
}

#if TARNWELL_FUSED_SECTIONS
namespace
{
    __attribute__ ((target ("fma")))
    void runFused (const void* sectionData, void* stateData, size_t numSections, double gain,
                   float* left, float* right, int numSamples) noexcept
    {
        // Each section is five pairs of coefficients (b0, b1, b2, a1, a2), each state two (z1, z2).
        const auto* c = static_cast<const double*> (sectionData);
        auto* z = static_cast<double*> (stateData);
        const auto g = _mm_set1_pd (gain);

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_mul_pd (_mm_set_pd ((double) right[i], (double) left[i]), g);

            for (size_t s = 0; s < numSections; ++s)
            {
                const auto* k = c + 10 * s;
                auto* state = z + 4 * s;
                const auto z1 = _mm_load_pd (state), z2 = _mm_load_pd (state + 2);
                const auto y = _mm_fmadd_pd (_mm_load_pd (k), x, z1);
                _mm_store_pd (state, _mm_fmadd_pd (_mm_load_pd (k + 2), x, _mm_fnmadd_pd (_mm_load_pd (k + 6), y, z2)));
                _mm_store_pd (state + 2, _mm_fnmadd_pd (_mm_load_pd (k + 8), y, _mm_mul_pd (_mm_load_pd (k + 4), x)));
                x = y;
            }

            left[i] = (float) _mm_cvtsd_f64 (x);
            right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x));
        }
    }
} // namespace
#endif

StereoBiquadCascade::Run StereoBiquadCascade::fastestRun()
{
   #if TARNWELL_FUSED_SECTIONS
    static_assert (sizeof (Section) == 10 * sizeof (double) && sizeof (State) == 4 * sizeof (double));
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("fma"))
        return [] (const Section* sections, State* states, size_t numSections, double gain, float* left, float* right,
                   int numSamples) noexcept { runFused (sections, states, numSections, gain, left, right, numSamples); };
   #endif

    return runPlain;
}

void StereoBiquadCascade::process (float* left, float* right, int numSamples) noexcept
{
    run (sections.data(), states.data(), sections.size(), gain, left, right, numSamples);

    // Denormals would slow the loop to a crawl once the input falls silent.
    for (auto& state : states)
        for (auto* z : { &state.z1, &state.z2 })
            for (int lane = 0; lane < 2; ++lane)
                if (std::abs ((*z)[lane]) < 1.0e-30)
                    (*z)[lane] = 0.0;
}

void StereoBiquadCascade::reset() noexcept
{
    for (auto& state : states)
        state = { Pair { 0.0, 0.0 }, Pair { 0.0, 0.0 } };
}

} // namespace velnor
