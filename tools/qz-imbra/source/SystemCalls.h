#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// The POSIX calls the tool makes by hand, and their error texts.
namespace qzcli
{
// The system's words for an errno value: "No such file or directory".
juce::String errnoText (int code);

// Writes all `size` bytes, at the file's position or, when `at` is 0 or
// more, at that offset; a write a signal interrupts is retried. False with
// errno set.
bool writeAll (int fd, const char* data, size_t size, int64_t at = -1) noexcept;
} // namespace qzcli
