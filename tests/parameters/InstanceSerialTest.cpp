/*
 * Checks that a processor's serial is nonzero, live only while the processor exists, and different
 * from every other one handed out here. One test builds two processors in turn at the same
 * address; the other builds them on several threads at once. Serials are read while the processor
 * is alive and asked about again after its end, when the number is all that is left.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "parameters/InstanceSerial.h"

#include <set>
#include <thread>
#include <vector>

namespace
{
TEST (InstanceSerial, LivesWithItsProcessorAndIsNeverGivenAgain)
{
    // Raw memory with placement new puts both processors at one address, so each destructor is
    // called by hand and the memory is freed once, at the end.
    void* memory = ::operator new (sizeof (ImbraProcessor));
    auto* first = new (memory) ImbraProcessor();
    const auto firstSerial = ib::InstanceSerial::of (*first);
    ASSERT_NE (firstSerial, 0u);
    EXPECT_TRUE (ib::InstanceSerial::isLive (firstSerial));
    first->~ImbraProcessor();
    EXPECT_FALSE (ib::InstanceSerial::isLive (firstSerial));

    auto* second = new (memory) ImbraProcessor();
    ASSERT_EQ ((void*) second, memory);
    const auto secondSerial = ib::InstanceSerial::of (*second);
    EXPECT_NE (secondSerial, 0u);
    EXPECT_NE (secondSerial, firstSerial) << "another instance at the same address";
    EXPECT_FALSE (ib::InstanceSerial::isLive (firstSerial));
    second->~ImbraProcessor();
    EXPECT_FALSE (ib::InstanceSerial::isLive (secondSerial));
    ::operator delete (memory);

    EXPECT_FALSE (ib::InstanceSerial::isLive (0));
}

// Hosts build and destroy instances on threads of their own.
TEST (InstanceSerialThreaded, ProcessorsBuiltOnSeveralThreadsGetDistinctSerials)
{
    constexpr int threads = 4, each = 6;
    // Sized before the threads start: each thread then appends only to its own inner vector, which
    // needs no lock.
    std::vector<std::vector<std::uint64_t>> seen (threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&seen, t] {
            std::vector<std::unique_ptr<ImbraProcessor>> kept;
            for (int i = 0; i < each; ++i)
            {
                kept.push_back (std::make_unique<ImbraProcessor>());
                seen[(size_t) t].push_back (ib::InstanceSerial::of (*kept.back()));
                if (i % 2 == 1)
                    kept.erase (kept.begin());
            }
        });
    for (auto& w : workers)
        w.join();

    std::set<std::uint64_t> all;
    for (const auto& serials : seen)
        all.insert (serials.begin(), serials.end());
    // A set drops duplicates, so one repeated serial would leave fewer than 4 * 6 = 24.
    EXPECT_EQ (all.size(), (size_t) (threads * each));
    EXPECT_EQ (all.count (0u), 0u);
    for (const auto serial : all)
        EXPECT_FALSE (ib::InstanceSerial::isLive (serial)) << serial;
}
} // namespace
