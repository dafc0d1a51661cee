#pragma once

#include <complex>
#include <vector>

// Plain C++ without the framework: the headphone corrections' filters are designed and checked
// wherever their files are read.

namespace velnor
{

/** One filter of a parametric equaliser, as correction files for headphones give it. */
struct ParametricFilter
{
    enum class Type
    {
        peaking,
        lowShelf,
        highShelf,
        lowPass,
        highPass,
        notch,
        allPass
    };

    Type type = Type::peaking;
    double frequency = 1000.0;  // Hz: the centre, the shelf's midpoint, or the cut-off
    double gainDb = 0.0;        // peaking and shelves only
    double q = 0.70710678118654752;
};

/** A second-order section, normalised so that a0 = 1:
    H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    /** The section of the well-known cookbook formulas for the filter at this rate. The
        frequency must lie below half the rate and the Q be positive. */
    static BiquadCoefficients design (const ParametricFilter& filter, double sampleRate);

    /** The response at a frequency, evaluated on the unit circle. */
    std::complex<double> responseAt (double frequency, double sampleRate) const noexcept;

    bool isIdentity() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }
};

/** A cascade of sections run in double precision, transposed direct form II, one channel. */
class BiquadCascade
{
public:
    BiquadCascade() = default;
    explicit BiquadCascade (std::vector<BiquadCoefficients> sections);

    /** In place; allocates nothing. */
    void process (double* samples, int numSamples) noexcept;
    void reset() noexcept;

    bool isEmpty() const noexcept { return sections.empty(); }

private:
    struct State
    {
        double z1 = 0.0, z2 = 0.0;
    };

    std::vector<BiquadCoefficients> sections;
    std::vector<State> states;
};

} // namespace velnor
