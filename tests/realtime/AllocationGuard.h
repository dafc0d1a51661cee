#pragma once

#include <atomic>
#include <cstddef>

namespace velnor::test
{

/** Counts heap allocations made by the current thread while a guard is alive. The test program
    that uses it replaces the global allocation functions (AllocationGuard.cpp). */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /** Allocations made on this thread since the guard was created. */
    size_t count() const noexcept;

private:
    size_t start;
};

} // namespace velnor::test
