#include "AllocationGuard.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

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
    thread_local std::size_t waitsWhileGuarded = 0;

    void noteAllocation() noexcept
    {
        if (guardDepth > 0)
            ++allocationsWhileGuarded;
    }

    /** Whether taking a lock now would wait: under a guard, a try is made first. */
    template <typename TryLock>
    bool wouldWait (TryLock&& tryLock) noexcept
    {
        if (guardDepth == 0)
            return true;

        if (tryLock() == 0)
            return false;

        ++waitsWhileGuarded;
        return true;
    }

    void noteWait() noexcept
    {
        if (guardDepth > 0)
            ++waitsWhileGuarded;
    }

    // glibc's own definitions of the waiting functions, looked up the first time each is
    // needed (a static initialiser may lock before main).
    template <typename Function>
    Function* glibc (std::atomic<Function*>& found, const char* name, const char* version) noexcept
    {
        auto* function = found.load (std::memory_order_acquire);

        if (function == nullptr)
        {
            function = reinterpret_cast<Function*> (dlvsym (RTLD_NEXT, name, version));
            found.store (function, std::memory_order_release);
        }

        return function;
    }

    using MutexLock = int (pthread_mutex_t*);
    using ReadWriteLock = int (pthread_rwlock_t*);
    using ConditionWait = int (pthread_cond_t*, pthread_mutex_t*);
    using ConditionTimedWait = int (pthread_cond_t*, pthread_mutex_t*, const timespec*);
    using ConditionClockWait = int (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
    using SemaphoreWait = int (sem_t*);
    using SemaphoreTimedWait = int (sem_t*, const timespec*);

    std::atomic<MutexLock*> mutexLock { nullptr }, mutexTryLock { nullptr };
    std::atomic<ReadWriteLock*> readLock { nullptr }, writeLock { nullptr };
    std::atomic<ConditionWait*> conditionWait { nullptr };
    std::atomic<ConditionTimedWait*> conditionTimedWait { nullptr };
    std::atomic<ConditionClockWait*> conditionClockWait { nullptr };
    std::atomic<SemaphoreWait*> semaphoreWait { nullptr };
    std::atomic<SemaphoreTimedWait*> semaphoreTimedWait { nullptr };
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

    // The waiting functions, handed on to glibc's. The test program exports these (see
    // tests/CMakeLists.txt), so that the plug-in module it loads calls them too.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        auto* lock = glibc (mutexLock, "pthread_mutex_lock", "GLIBC_2.2.5");
        auto* tryLock = glibc (mutexTryLock, "pthread_mutex_trylock", "GLIBC_2.2.5");

        if (! wouldWait ([=] { return tryLock (mutex); }))
            return 0;

        return lock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        if (! wouldWait ([lock] { return pthread_rwlock_tryrdlock (lock); }))
            return 0;

        return glibc (readLock, "pthread_rwlock_rdlock", "GLIBC_2.2.5") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        if (! wouldWait ([lock] { return pthread_rwlock_trywrlock (lock); }))
            return 0;

        return glibc (writeLock, "pthread_rwlock_wrlock", "GLIBC_2.2.5") (lock);
    }

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        noteWait();
        return glibc (conditionWait, "pthread_cond_wait", "GLIBC_2.3.2") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        noteWait();
        return glibc (conditionTimedWait, "pthread_cond_timedwait", "GLIBC_2.3.2") (condition, mutex, until);
    }

    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* until)
    {
        noteWait();
        return glibc (conditionClockWait, "pthread_cond_clockwait", "GLIBC_2.30") (condition, mutex, clock, until);
    }

    int sem_wait (sem_t* semaphore)
    {
        if (! wouldWait ([semaphore] { return sem_trywait (semaphore); }))
            return 0;

        return glibc (semaphoreWait, "sem_wait", "GLIBC_2.2.5") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* until)
    {
        if (! wouldWait ([semaphore] { return sem_trywait (semaphore); }))
            return 0;

        return glibc (semaphoreTimedWait, "sem_timedwait", "GLIBC_2.2.5") (semaphore, until);
    }
}

namespace velnor::test
{

AllocationGuard::AllocationGuard() : start (allocationsWhileGuarded), startOfWaits (waitsWhileGuarded) { ++guardDepth; }
AllocationGuard::~AllocationGuard() { --guardDepth; }
size_t AllocationGuard::count() const noexcept { return allocationsWhileGuarded - start; }
size_t AllocationGuard::waits() const noexcept { return waitsWhileGuarded - startOfWaits; }

} // namespace velnor::test
