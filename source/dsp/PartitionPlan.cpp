#include "PartitionPlan.h"

#include <algorithm>

namespace velnor
{

namespace
{
    constexpr int growth = 4;
    constexpr int largestBlockSize = 16384;

    // Finishing on the current level is worth it while it needs hardly more partitions than it
    // takes to make room for the next one: one more level costs a transform of its own.
    constexpr int slackBeforeNextLevel = 2;

    int divideRoundingUp (int numerator, int denominator)
    {
        return (numerator + denominator - 1) / denominator;
    }
} // namespace

PartitionPlan PartitionPlan::forResponse (int responseLength, int head, int minimumHeadPartitions)
{
    PartitionPlan plan;
    plan.headSize = head;

    auto blockSize = head;
    auto firstTap = 0;
    const auto length = std::max (1, responseLength);

    for (;;)
    {
        const auto atLeast = blockSize == head ? std::max (1, minimumHeadPartitions) : 1;
        const auto toFinish = std::max (atLeast, divideRoundingUp (length - firstTap, blockSize));

        // The partitions this level needs before a level of growth * blockSize may start.
        const auto nextBlockSize = growth * blockSize;
        const auto toMakeRoom = std::max (atLeast, divideRoundingUp (2 * nextBlockSize - head - firstTap, blockSize));

        if (toFinish <= toMakeRoom + slackBeforeNextLevel || nextBlockSize > largestBlockSize)
        {
            plan.levels.push_back ({ blockSize, firstTap, toFinish });
            return plan;
        }

        plan.levels.push_back ({ blockSize, firstTap, toMakeRoom });
        firstTap += toMakeRoom * blockSize;
        blockSize = nextBlockSize;
    }
}

int PartitionPlan::getNumPartitions() const noexcept
{
    int total = 0;

    for (const auto& level : levels)
        total += level.numPartitions;

    return total;
}

} // namespace velnor
