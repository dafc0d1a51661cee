#include "HeadphoneEqualiser.h"

#include <algorithm>
#include <cstring>

namespace velnor
{

HeadphoneEqualiser::HeadphoneEqualiser (const std::atomic<float>* enabledSwitch)
    : enabled (enabledSwitch), current (std::make_unique<Stage>())
{
}

HeadphoneEqualiser::~HeadphoneEqualiser()
{
    delete incoming.exchange (nullptr);
    freeRetired();
}

float HeadphoneEqualiser::target() const noexcept
{
    return enabled != nullptr && enabled->load (std::memory_order_relaxed) >= 0.5f ? 1.0f : 0.0f;
}

std::unique_ptr<HeadphoneEqualiser::Stage> HeadphoneEqualiser::build (const Designer& correction, bool atOnce) const
{
    auto stage = std::make_unique<Stage>();
    stage->atOnce = atOnce;

    if (correction != nullptr && sampleRate > 0.0)
        if (const auto design = correction (sampleRate); ! design.isIdentity())
            stage->filter = std::make_unique<HeadphoneFilter> (design, maximumBlockSize);

    return stage;
}

void HeadphoneEqualiser::prepare (double rate, int blockSize)
{
    const std::lock_guard<std::mutex> lock (builderLock);

    sampleRate = rate;
    maximumBlockSize = std::max (1, blockSize);

    delete incoming.exchange (nullptr);
    freeRetired();
    previous.reset();

    try
    {
        current = build (designer, true);
    }
    catch (const std::exception&)
    {
        // A correction that cannot be built at this rate leaves the ears as they are.
        current = std::make_unique<Stage>();
    }

    dry.assign ((size_t) maximumBlockSize * 2, 0.0f);
    fading.assign ((size_t) maximumBlockSize * 2, 0.0f);
    mixStep = (float) (1.0 / std::max (1.0, fadeSeconds * rate));
    settleRequested = false;
    settleNow();
}

void HeadphoneEqualiser::reset() noexcept
{
    for (auto* stage : { current.get(), previous.get() })
        if (stage != nullptr && stage->filter != nullptr)
            stage->filter->reset();
}

bool HeadphoneEqualiser::use (Designer correction, bool atOnce)
{
    const std::lock_guard<std::mutex> lock (builderLock);
    std::unique_ptr<Stage> stage;

    try
    {
        stage = build (correction, atOnce);
    }
    catch (const std::exception&)
    {
        return false;
    }

    designer = std::move (correction);

    if (sampleRate > 0.0)
        delete incoming.exchange (stage.release());  // one published before and never taken goes

    freeRetired();
    return true;
}

void HeadphoneEqualiser::freeRetired()
{
    for (auto* stage = retired.exchange (nullptr); stage != nullptr;)
    {
        auto* next = stage->nextRetired;
        delete stage;
        stage = next;
    }
}

//==============================================================================
void HeadphoneEqualiser::retire (std::unique_ptr<Stage> stage) noexcept
{
    if (stage == nullptr)
        return;

    auto* released = stage.release();
    released->nextRetired = retired.load();

    while (! retired.compare_exchange_weak (released->nextRetired, released))
    {
    }
}

void HeadphoneEqualiser::settleNow() noexcept
{
    mix = target();
    crossfade = 1.0f;
    retire (std::move (previous));
}

void HeadphoneEqualiser::takePublished() noexcept
{
    auto* next = incoming.exchange (nullptr);

    if (next == nullptr)
        return;

    std::unique_ptr<Stage> stage (next);

    if (stage->filter != nullptr)
        stage->filter->reset();

    // Nothing to fade from where the correction is not heard.
    if (stage->atOnce || (mix == 0.0f && target() == 0.0f))
    {
        retire (std::move (previous));
        retire (std::move (current));
        current = std::move (stage);
        crossfade = 1.0f;
        return;
    }

    retire (std::move (previous));
    previous = std::move (current);
    current = std::move (stage);
    crossfade = 0.0f;
}

void HeadphoneEqualiser::run (Stage& stage, float* left, float* right, int numSamples) noexcept
{
    if (stage.filter != nullptr)
        stage.filter->process (left, right, numSamples);
}

void HeadphoneEqualiser::process (float* left, float* right, int numSamples) noexcept
{
    if (current == nullptr || numSamples <= 0)
        return;

    takePublished();

    if (settleRequested.exchange (false))
        settleNow();

    const auto goal = target();

    // Switched on from silence of the filters: they start from no past input.
    if (mix == 0.0f && goal > 0.0f && current->filter != nullptr)
        current->filter->reset();

    const auto steady = mix == goal && previous == nullptr;

    if (steady && (mix == 0.0f || current->filter == nullptr))
        return;

    if (steady)
    {
        run (*current, left, right, numSamples);
        return;
    }

    const auto count = (size_t) numSamples;
    auto* dryLeft = dry.data();
    auto* dryRight = dry.data() + count;
    std::memcpy (dryLeft, left, count * sizeof (float));
    std::memcpy (dryRight, right, count * sizeof (float));

    run (*current, left, right, numSamples);

    if (previous != nullptr)
    {
        auto* oldLeft = fading.data();
        auto* oldRight = fading.data() + count;
        std::memcpy (oldLeft, dryLeft, count * sizeof (float));
        std::memcpy (oldRight, dryRight, count * sizeof (float));
        run (*previous, oldLeft, oldRight, numSamples);

        for (size_t i = 0; i < count; ++i)
        {
            crossfade = std::min (1.0f, crossfade + mixStep);
            left[i] = oldLeft[i] + crossfade * (left[i] - oldLeft[i]);
            right[i] = oldRight[i] + crossfade * (right[i] - oldRight[i]);
        }

        if (crossfade >= 1.0f)
            retire (std::move (previous));
    }

    for (size_t i = 0; i < count; ++i)
    {
        mix = goal > mix ? std::min (goal, mix + mixStep) : std::max (goal, mix - mixStep);
        left[i] = dryLeft[i] + mix * (left[i] - dryLeft[i]);
        right[i] = dryRight[i] + mix * (right[i] - dryRight[i]);
    }
}

} // namespace velnor
