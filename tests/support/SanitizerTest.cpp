#include <gtest/gtest.h>

#include <cstdlib>
#include <array>
#include <memory>

// In the AddressSanitizer build the sanitizer must own the heap: the test
// support replaces operator new and (outside sanitizer builds) malloc, and a
// replacement in front of the sanitizer's allocator would leave every heap
// error in the suite unnoticed.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QZ_TEST_ASAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) && ! defined(QZ_TEST_ASAN)
 #define QZ_TEST_ASAN 1
#endif

#if defined(QZ_TEST_ASAN)
 #include <sanitizer/asan_interface.h>

TEST (Sanitizer, AddressSanitizerGuardsEveryHeapAllocation)
{
    struct Row
    {
        const char* how;
        char* (*allocate)();
        void (*release) (char*);
    };
    const Row rows[] = {
        { "malloc", [] { return static_cast<char*> (std::malloc (24)); }, [] (char* p) { std::free (p); } },
        { "new[]", [] { return new char[24]; }, [] (char* p) { delete[] p; } },
        { "new", [] { return reinterpret_cast<char*> (new std::array<char, 24>()); },
          [] (char* p) { delete reinterpret_cast<std::array<char, 24>*> (p); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        char* p = row.allocate();
        ASSERT_NE (p, nullptr);
        EXPECT_FALSE (__asan_address_is_poisoned (p));
        EXPECT_TRUE (__asan_address_is_poisoned (p + 24)) << "no red zone: the sanitizer does not see this allocation";
        row.release (p);
        EXPECT_TRUE (__asan_address_is_poisoned (p)) << "freed memory is not poisoned";
    }
}
#endif
