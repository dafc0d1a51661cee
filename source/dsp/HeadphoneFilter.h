#pragma once

#include "ParametricFilters.h"

#include <array>
#include <memory>
#include <vector>

namespace velnor
{

class BinauralConvolutionEngine;

/** A headphone correction at one processing rate: a gain, a cascade of sections that both ears
    share, and a response for each ear (none, or one as long as the other). */
struct HeadphoneFilterDesign
{
    double gain = 1.0;
    std::vector<BiquadCoefficients> sections;
    std::array<std::vector<float>, 2> responses;

    bool hasResponses() const noexcept { return ! responses[0].empty(); }

    /** Whether it leaves every signal as it is: the plug-in then skips it, to the bit. */
    bool isIdentity() const noexcept { return gain == 1.0 && sections.empty() && ! hasResponses(); }
};

/** Runs a design on the two ears, in place, with no latency: the gain and the sections in
    double precision, the responses through the partitioned convolution engine (the left ear's
    signal as one input, the right ear's as another). Built off the audio thread; process() and
    reset() allocate nothing, take no lock and never wait. */
class HeadphoneFilter
{
public:
    HeadphoneFilter (const HeadphoneFilterDesign& design, int maximumBlockSize);
    ~HeadphoneFilter();

    /** At most the maximum block size. */
    void process (float* left, float* right, int numSamples) noexcept;

    void reset() noexcept;

    /** Each ear's response is cut into partitions that grow from this size. */
    static constexpr int convolutionHeadSize = 64;

private:
    StereoBiquadCascade cascade;
    std::unique_ptr<BinauralConvolutionEngine> engine;
    std::array<std::vector<float>, 2> inputs;

    HeadphoneFilter (const HeadphoneFilter&) = delete;
    HeadphoneFilter& operator= (const HeadphoneFilter&) = delete;
};

} // namespace velnor
