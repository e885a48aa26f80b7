#pragma once

// Counts what the current thread does that a real-time audio thread must not:
// heap allocations and frees (operator new/delete and, outside sanitizer
// builds, malloc and friends), mutex and semaphore waits, and sleeps.
// Only the thread that armed a check is counted.

#include <string>

namespace rt
{
struct Counts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
    long sleeps = 0;

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0 && sleeps == 0; }

    Counts& operator+= (const Counts& c) noexcept
    {
        allocations += c.allocations;
        frees += c.frees;
        locks += c.locks;
        sleeps += c.sleeps;
        return *this;
    }

    std::string describe() const
    {
        return "allocations " + std::to_string (allocations) + ", frees " + std::to_string (frees) + ", locks "
               + std::to_string (locks) + ", sleeps " + std::to_string (sleeps);
    }
};

// Arms the counters for this thread while alive; nested checks share them.
class ScopedCheck
{
public:
    ScopedCheck() noexcept;
    ~ScopedCheck() noexcept;
    ScopedCheck (const ScopedCheck&) = delete;
    ScopedCheck& operator= (const ScopedCheck&) = delete;

    Counts counts() const noexcept;

private:
    Counts start;
};

// True where lock and malloc interposition is compiled in (not under
// ThreadSanitizer, which needs those symbols itself).
bool locksAreCounted() noexcept;
bool mallocIsCounted() noexcept;
} // namespace rt

// gtest helper: EXPECT_REALTIME_SAFE(statement) fails on any counted event.
#define EXPECT_REALTIME_SAFE(statement)                        \
 do                                                            \
 {                                                             \
  ::rt::Counts qzRtCounts_;                                    \
  {                                                            \
   ::rt::ScopedCheck qzRtCheck_;                               \
   statement;                                                  \
   qzRtCounts_ = qzRtCheck_.counts();                          \
  }                                                            \
  EXPECT_TRUE (qzRtCounts_.clean()) << qzRtCounts_.describe(); \
 } while (false)
