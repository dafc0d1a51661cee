#pragma once

#include <cstddef>
#include <vector>

// Plain C++ without the framework: the response generator, a build-time program, shares it.

namespace velnor
{

/** Kaiser window, the shape behind every windowed-sinc kernel here and in the generator. */
struct KaiserWindow
{
    /** The window at position x in [-1, 1] (0 outside). */
    static double at (double x, double beta) noexcept;

    /** The shape parameter that reaches the given stop-band attenuation (Kaiser's formula). */
    static double betaForAttenuation (double attenuationDb) noexcept;

    static double besselI0 (double x) noexcept;
};

/** Rational sample-rate conversion with a Kaiser-windowed sinc in polyphase form.

    The prototype low-pass passes up to passBandFraction of the lower Nyquist frequency and
    reaches the requested attenuation at that Nyquist frequency, so nothing above it (and no
    image of the source spectrum) survives. The kernel is centred on each output instant, so
    the conversion adds no delay. Rates are whole numbers of hertz; a ratio of rates that would
    need more than 4096 polyphase branches (47999 / 192000, say) is taken at the nearest ratio
    that does not, which is off by far less than a millionth.

    Two ways through the same filter: in double precision, summed tap by tap as the generator
    has always done (its bytes depend on the order of the sums), and in single precision from
    a table of the polyphase branches, fast enough to run whenever a host prepares the plug-in.
*/
class BandLimitedResampler
{
public:
    BandLimitedResampler (double sourceRate, double targetRate,
                          double stopBandAttenuationDb = 110.0, double passBandFraction = 0.875);

    /** The converted signal, exactly outputLength samples long (zero past the input's end). */
    std::vector<double> process (const std::vector<double>& input, size_t outputLength) const;

    /** The same conversion of one or two channels at once in single precision; `input` and
        `output` hold numChannels pointers. */
    void process (const float* const* input, size_t inputLength,
                  float* const* output, size_t outputLength, int numChannels) const;

    /** The output length that covers the whole input. */
    size_t outputLengthFor (size_t inputLength) const noexcept;

    size_t getNumTaps() const noexcept { return prototype.size(); }

    /** The worst attenuation of the prototype from the stop-band edge to its Nyquist frequency,
        measured on a dense grid. */
    double measureStopBandAttenuationDb() const;

    /** The single-precision inner loop: two sums over the same taps, in the widest vector
        instructions the processor has (chosen at run time). */
    using DotProducts = void (*) (const float* taps, const float* x, const float* y, long length, float& left, float& right) noexcept;

private:
    void buildBranchTable();

    long upFactor = 1;
    long downFactor = 1;
    long centre = 0;
    double stopBandEdge = 0.0;      // relative to the prototype's sample rate
    std::vector<double> prototype;

    // Branch r holds the taps that meet consecutive source samples when the first of them sits
    // r prototype steps past the kernel's far end, in source order, padded to branchLength.
    long branchLength = 0;
    std::vector<float> branches;
    DotProducts dotProducts = nullptr;
};

} // namespace velnor
