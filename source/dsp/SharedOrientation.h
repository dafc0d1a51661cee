#pragma once

#include "HeadOrientation.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velnor
{

/** An orientation that one thread writes and any other reads whole, without waiting.

    A reader never sees half of one quaternion and half of the next: each write goes into the
    next of a ring of slots and is then published by its number; a reader copies the newest
    slot and keeps the copy if the writer cannot have started on that slot again meanwhile
    (it would have to write numSlots - 1 times during the copy), and otherwise copies again.

    Each orientation written is kept in the hemisphere of the one before (q and -q are the same
    rotation), so that a reader that blends successive orientations never blends across a sign
    change. */
class SharedOrientation
{
public:
    struct Reading
    {
        Rotation orientation;
        std::uint32_t stamp = 0;   // the writer's, e.g. when the orientation arrived
        bool isWritten = false;    // false until the first write
    };

    /** The one writing thread. */
    void write (const Rotation& orientation, std::uint32_t stamp) noexcept
    {
        auto kept = orientation;

        if (last.w * kept.w + last.x * kept.x + last.y * kept.y + last.z * kept.z < 0.0)
            kept = { -kept.w, -kept.x, -kept.y, -kept.z };

        last = kept;

        // What this write stores must not be seen before the write before it is published.
        std::atomic_thread_fence (std::memory_order_release);

        const auto number = written.load (std::memory_order_relaxed) + 1;
        auto& slot = slots[number % numSlots];
        slot.w.store (kept.w, std::memory_order_relaxed);
        slot.x.store (kept.x, std::memory_order_relaxed);
        slot.y.store (kept.y, std::memory_order_relaxed);
        slot.z.store (kept.z, std::memory_order_relaxed);
        slot.stamp.store (stamp, std::memory_order_relaxed);
        written.store (number, std::memory_order_release);
    }

    /** Any thread. */
    Reading read() const noexcept
    {
        for (;;)
        {
            const auto number = written.load (std::memory_order_acquire);

            if (number == 0)
                return {};

            const auto& slot = slots[number % numSlots];
            Reading reading { { slot.w.load (std::memory_order_relaxed), slot.x.load (std::memory_order_relaxed),
                                slot.y.load (std::memory_order_relaxed), slot.z.load (std::memory_order_relaxed) },
                              slot.stamp.load (std::memory_order_relaxed),
                              true };

            std::atomic_thread_fence (std::memory_order_acquire);

            if (written.load (std::memory_order_relaxed) - number < numSlots - 1)
                return reading;
        }
    }

    static constexpr std::uint64_t numSlots = 8;

private:
    struct Slot
    {
        std::atomic<double> w { 1.0 }, x { 0.0 }, y { 0.0 }, z { 0.0 };
        std::atomic<std::uint32_t> stamp { 0 };
    };

    std::array<Slot, numSlots> slots;
    std::atomic<std::uint64_t> written { 0 };
    Rotation last; // the writer's own
};

} // namespace velnor
