/*
 * Puts counting wrappers in front of the process's heap functions and of several locking, waiting
 * and sleeping calls; a wrapper notes the event, then passes the call on to the real function.
 * Events are noted only while the calling thread has a ScopedCheck alive, and the totals are
 * thread-local, so noting one needs no lock. A check keeps the totals from its start and reports
 * the difference. The preprocessor picks the wrappers to suit the sanitizer in use, and two query
 * functions tell tests the outcome.
 */
#include "support/RealtimeCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// gcc says __SANITIZE_*__, clang only answers __has_feature. Missing a
// sanitizer here would put our malloc in front of its allocator, and it would
// then check nothing on the heap.
#if defined(__SANITIZE_ADDRESS__)
 #define QZ_RT_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
 #define QZ_RT_TSAN 1
#endif
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) && ! defined(QZ_RT_ASAN)
  #define QZ_RT_ASAN 1
 #endif
 #if __has_feature(thread_sanitizer) && ! defined(QZ_RT_TSAN)
  #define QZ_RT_TSAN 1
 #endif
#endif

#if defined(QZ_RT_TSAN)
 #define QZ_RT_INTERPOSE_LOCKS 0
#else
 // An AddressSanitizer build lands here too: it gives up the malloc wrappers but still counts
 // locks and sleeps.
 #define QZ_RT_INTERPOSE_LOCKS 1
#endif

#if defined(QZ_RT_ASAN) || defined(QZ_RT_TSAN)
 #define QZ_RT_INTERPOSE_MALLOC 0
#else
 #define QZ_RT_INTERPOSE_MALLOC 1
#endif

namespace
{
// A depth, not a flag: when an inner check ends, an outer one on the same thread goes on counting.
thread_local int armed = 0;
// Running totals that are not reset between checks, since an enclosing check may still need its
// starting point.
thread_local rt::Counts tlsCounts;

// QZ_RT_TRAP in the environment stops the process at the first counted event
// of a kind ("alloc", "free", "lock" or "sleep"; anything else: every kind),
// so that a debugger shows who did it.
const char* const trapKind = std::getenv ("QZ_RT_TRAP");

inline void counted (long& counter, const char* kind) noexcept
{
    ++counter;
    // With "lock" only locks trap; with "1", which names no kind, the first event of any kind
    // does.
    if (trapKind != nullptr && (std::strcmp (trapKind, kind) == 0 || (std::strcmp (trapKind, "alloc") != 0 && std::strcmp (trapKind, "free") != 0 && std::strcmp (trapKind, "lock") != 0 && std::strcmp (trapKind, "sleep") != 0)))
        __builtin_trap();
}

inline void countAllocation() noexcept
{
    if (armed > 0) counted (tlsCounts.allocations, "alloc");
}
inline void countFree() noexcept
{
    if (armed > 0) counted (tlsCounts.frees, "free");
}
[[maybe_unused]] inline void countLock() noexcept
{
    if (armed > 0) counted (tlsCounts.locks, "lock");
}
[[maybe_unused]] inline void countSleep() noexcept
{
    if (armed > 0) counted (tlsCounts.sleeps, "sleep");
}

// Where malloc is wrapped as well, one operator new counts twice, here and in malloc, so test the
// counts against zero rather than for exact numbers.
void* allocate (std::size_t size)
{
    countAllocation();
    // malloc (0) may return null, which would look like a failure here, so an empty request
    // becomes one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    void* p = nullptr;
    // posix_memalign rejects alignments below the size of a pointer: with 8-byte pointers, a
    // request for 4 is raised to 8.
    const auto a = std::max (sizeof (void*), static_cast<std::size_t> (alignment));
    if (posix_memalign (&p, a, size == 0 ? a : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace rt
{
// The snapshot is taken before arming; both touch only this thread's state, so a check must end on
// the thread that began it.
ScopedCheck::ScopedCheck() noexcept : start (tlsCounts) { ++armed; }
ScopedCheck::~ScopedCheck() noexcept { --armed; }

// Can be read repeatedly while the check is alive: with 3 locks at the start and 5 now, it reports
// 2. Events inside a nested check are included.
Counts ScopedCheck::counts() const noexcept
{
    Counts now = tlsCounts;
    now.allocations -= start.allocations;
    now.frees -= start.frees;
    now.locks -= start.locks;
    now.sleeps -= start.sleeps;
    return now;
}

// Answers for sleeps as well, as the same switch compiles in their wrappers.
bool locksAreCounted() noexcept { return QZ_RT_INTERPOSE_LOCKS != 0; }
bool mallocIsCounted() noexcept { return QZ_RT_INTERPOSE_MALLOC != 0; }
} // namespace rt

// ---- operator new / delete
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The exception must be caught here: leaving a noexcept function, it would end the program instead
// of giving the caller null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Deleting null is no event. The other forms below do the same, ignoring size and alignment,
// because free accepts memory from both malloc and posix_memalign.
void operator delete (void* p) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete[] (void* p) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete (void* p, std::size_t) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete[] (void* p, std::size_t) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete (void* p, std::align_val_t) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    if (p)
    {
        countFree();
        std::free (p);
    }
}

// ---- malloc family (glibc's own entry points do the work)
#if QZ_RT_INTERPOSE_MALLOC
extern "C"
{
// Called directly rather than looked up with dlsym, which may itself allocate and so come back
// into these wrappers.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}
void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}
// Counts as one allocation even if the block shrinks or stays in place; no free is counted for the
// old block.
void* realloc (void* p, size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}
void free (void* p)
{
    if (p != nullptr)
        countFree();
    __libc_free (p);
}
int posix_memalign (void** out, size_t alignment, size_t size)
{
    countAllocation();
    void* p = __libc_memalign (alignment, size);
    // The error is the return value, and on failure the caller's pointer is left as it was.
    if (p == nullptr) return 12; // ENOMEM
    *out = p;
    return 0;
}
void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}
void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}
}
#endif

// ---- locks, waits and sleeps
#if QZ_RT_INTERPOSE_LOCKS
namespace
{
// RTLD_NEXT searches the objects after this one; a default lookup could find the wrapper itself
// and recurse without end.
template <typename Fn>
Fn realSymbol (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
using SemFn = int (*) (sem_t*);
using CondFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using NanoFn = int (*) (const struct timespec*, struct timespec*);
using USleepFn = int (*) (useconds_t);

struct RealFns
{
    MutexFn mutexLock = realSymbol<MutexFn> ("pthread_mutex_lock");
    MutexFn mutexTryLock = realSymbol<MutexFn> ("pthread_mutex_trylock");
    RwFn rdLock = realSymbol<RwFn> ("pthread_rwlock_rdlock");
    RwFn wrLock = realSymbol<RwFn> ("pthread_rwlock_wrlock");
    SemFn semWait = realSymbol<SemFn> ("sem_wait");
    CondFn condWait = realSymbol<CondFn> ("pthread_cond_wait");
    NanoFn nanoSleep = realSymbol<NanoFn> ("nanosleep");
    USleepFn uSleep = realSymbol<USleepFn> ("usleep");
};

// A function-local static, so a static initialiser elsewhere that locks a mutex early still gets
// resolved pointers.
const RealFns& real() noexcept
{
    static const RealFns fns;
    return fns;
}

// Resolve before any test arms a check, so dlsym never runs on a checked thread.
[[maybe_unused]] const RealFns& resolvedAtStart = real();
} // namespace

extern "C"
{
// Counted before the call and whether or not the thread has to wait, so an uncontended lock shows
// up too.
int pthread_mutex_lock (pthread_mutex_t* m)
{
    countLock();
    return real().mutexLock (m);
}
// Counted even when the mutex is busy and the call returns at once.
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    countLock();
    return real().mutexTryLock (m);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    countLock();
    return real().rdLock (l);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    countLock();
    return real().wrLock (l);
}
int sem_wait (sem_t* s)
{
    countLock();
    return real().semWait (s);
}
// Waiting on a condition is entered under locks, not sleeps.
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    countLock();
    return real().condWait (c, m);
}
int nanosleep (const struct timespec* req, struct timespec* rem)
{
    countSleep();
    return real().nanoSleep (req, rem);
}
int usleep (useconds_t us)
{
    countSleep();
    return real().uSleep (us);
}
}
#endif
