/*
 * Turns errno values into text and writes whole buffers to a file descriptor.
 */
#include "SystemCalls.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qzcli
{
juce::String errnoText (int code) { return juce::String (std::strerror (code)); }

bool writeAll (int fd, const char* data, size_t size, int64_t at) noexcept
{
    while (size > 0)
    {
        const auto n = at >= 0 ? ::pwrite (fd, data, size, (off_t) at) : ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write may take only part: if 60 of 100 bytes go out, the next round sends 40, from 60
        // further on.
        data += n;
        size -= (size_t) n;
        if (at >= 0)
            at += n;
    }
    return true;
}
} // namespace qzcli
