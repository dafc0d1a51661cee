#include "HeadphoneFilter.h"

#include "BinauralConvolutionEngine.h"

#include <algorithm>
#include <cstring>

namespace velnor
{

HeadphoneFilter::HeadphoneFilter (const HeadphoneFilterDesign& design, int maximumBlockSize)
    : cascade (design.gain, design.sections)
{
    if (! design.hasResponses())
        return;

    // Each ear's signal is one input of the engine, heard in its own ear only.
    const auto length = std::max (design.responses[0].size(), design.responses[1].size());
    std::vector<BinauralResponse> responses (2);

    for (size_t ear = 0; ear < 2; ++ear)
    {
        auto& own = ear == 0 ? responses[ear].left : responses[ear].right;
        auto& other = ear == 0 ? responses[ear].right : responses[ear].left;
        own = design.responses[ear];
        own.resize (length, 0.0f);
        other.assign (length, 0.0f);
        inputs[ear].resize ((size_t) std::max (1, maximumBlockSize));
    }

    engine = std::make_unique<BinauralConvolutionEngine> (responses, convolutionHeadSize);
}

HeadphoneFilter::~HeadphoneFilter() = default;

void HeadphoneFilter::process (float* left, float* right, int numSamples) noexcept
{
    if (! cascade.isIdentity())
        cascade.process (left, right, numSamples);

    if (engine == nullptr)
        return;

    float* const ears[] = { left, right };

    for (size_t ear = 0; ear < 2; ++ear)
        std::memcpy (inputs[ear].data(), ears[ear], (size_t) numSamples * sizeof (float));

    const float* const engineInputs[] = { inputs[0].data(), inputs[1].data() };
    engine->process (engineInputs, 2, left, right, numSamples);
}

void HeadphoneFilter::reset() noexcept
{
    cascade.reset();

    if (engine != nullptr)
        engine->reset();
}

} // namespace velnor
