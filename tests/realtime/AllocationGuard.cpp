#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local int guardDepth = 0;
    thread_local size_t allocationsWhileGuarded = 0;

    void* allocate (std::size_t size)
    {
        if (guardDepth > 0)
            ++allocationsWhileGuarded;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (guardDepth > 0)
            ++allocationsWhileGuarded;

        const auto align = static_cast<std::size_t> (alignment);
        if (auto* p = std::aligned_alloc (align, (size + align - 1) / align * align))
            return p;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace velnor::test
{

AllocationGuard::AllocationGuard() : start (allocationsWhileGuarded) { ++guardDepth; }
AllocationGuard::~AllocationGuard() { --guardDepth; }
size_t AllocationGuard::count() const noexcept { return allocationsWhileGuarded - start; }

} // namespace velnor::test
