#pragma once

#include <atomic>
#include <cstddef>

namespace velnor::test
{

/** Counts what the audio thread must never do, made by the current thread while a guard is
    alive: heap allocations, and waits for a lock or a condition (a mutex or read-write lock
    that another thread holds, a condition variable, a semaphore that is not free). The test
    program that uses it replaces the global allocation functions and the waiting functions
    (AllocationGuard.cpp); a lock taken that nobody held is not a wait. */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations made on this thread since the guard was created. */
    size_t count() const noexcept;

    /** Waits for another thread made on this thread since the guard was created. */
    size_t waits() const noexcept;

private:
    size_t start, startOfWaits;
};

} // namespace velnor::test
