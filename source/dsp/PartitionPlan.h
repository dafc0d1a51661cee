#pragma once

#include <vector>

namespace velnor
{

/** How a response is cut into partitions for zero-latency convolution: a head level of small
    blocks, then levels of blocks four times larger each. Few partitions keep the spectral work
    small; small ones at the start keep the latency at zero.

    A level of block size L is transformed once per L samples, and its work is spread over the
    next L samples, so its result is due 2 L minus one head block after its input began: every
    level starts at a tap no earlier than 2 L - headSize. */
struct PartitionPlan
{
    struct Level
    {
        int blockSize = 0;
        int firstTap = 0;
        int numPartitions = 0;

        int endTap() const noexcept { return firstTap + numPartitions * blockSize; }
    };

    int headSize = 0;
    std::vector<Level> levels;

    /** Covers responseLength taps; headSize is a power of two. The head level has at least
        minimumHeadPartitions partitions. */
    static PartitionPlan forResponse (int responseLength, int headSize, int minimumHeadPartitions = 1);

    int getNumPartitions() const noexcept;
    int getLargestBlockSize() const noexcept { return levels.empty() ? 0 : levels.back().blockSize; }
};

} // namespace velnor
