#include "AllocationGuard.h"

#include <cerrno>
#include <cstddef>

// Every heap allocation of the program passes through the C allocation functions: C++'s
// operator new allocates with malloc, and the framework's heap blocks call malloc, calloc and
// realloc directly. So the program replaces those (glibc lets a program define them) and hands
// the work to glibc's own implementations.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    thread_local int guardDepth = 0;
    thread_local std::size_t allocationsWhileGuarded = 0;

    void noteAllocation() noexcept
    {
        if (guardDepth > 0)
            ++allocationsWhileGuarded;
    }
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (block, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* block) { __libc_free (block); }
}

namespace velnor::test
{

AllocationGuard::AllocationGuard() : start (allocationsWhileGuarded) { ++guardDepth; }
AllocationGuard::~AllocationGuard() { --guardDepth; }
size_t AllocationGuard::count() const noexcept { return allocationsWhileGuarded - start; }

} // namespace velnor::test
