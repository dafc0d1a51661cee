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

/** A gain and a cascade of sections run on two channels at once, in double precision,
    transposed direct form II.

    Each section's recursion waits on its own last output, so a cascade run one section at a
    time over a block is as slow as that wait times the sections. Run a sample at a time through
    every section instead, with both channels in the two lanes of one vector, the sections'
    recursions overlap and the cascade costs little more than its arithmetic; on processors with
    fused multiply-adds (chosen at run time) that arithmetic is five operations a section, not
    nine. */
class StereoBiquadCascade
{
public:
    StereoBiquadCascade() = default;
    StereoBiquadCascade (double gain, const std::vector<BiquadCoefficients>& sections);

    /** In place; allocates nothing. */
    void process (float* left, float* right, int numSamples) noexcept;
    void reset() noexcept;

    /** Whether it would leave every signal as it is. */
    bool isIdentity() const noexcept { return gain == 1.0 && sections.empty(); }

private:
    // Two doubles in one vector register: GCC's and Clang's vector extension, which every
    // compiler this project builds with has.
    typedef double Pair __attribute__ ((vector_size (16)));

    struct Section
    {
        Pair b0, b1, b2, a1, a2;
    };

    struct State
    {
        Pair z1, z2;
    };

    using Run = void (*) (const Section* sections, State* states, size_t numSections, double gain,
                          float* left, float* right, int numSamples) noexcept;

    static void runPlain (const Section*, State*, size_t, double, float*, float*, int) noexcept;
    static Run fastestRun();

    double gain = 1.0;
    std::vector<Section> sections;
    std::vector<State> states;
    Run run = runPlain;
};

} // namespace velnor
