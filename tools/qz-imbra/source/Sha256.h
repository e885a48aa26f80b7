#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AVSHA;

namespace qzcli
{
// SHA-256 (FIPS 180-4), fed in pieces: FFmpeg's, which the command line
// links already. A list's fingerprint needs a digest that every build and
// every machine computes alike.
class Sha256
{
public:
    Sha256();

    void add (const void* data, size_t size);
    void add (const std::string& bytes) { add (bytes.data(), bytes.size()); }

    // The digest of everything added; the object is spent afterwards.
    std::array<uint8_t, 32> finish();
    // The same as 64 lower-case hex digits.
    std::string finishHex();

private:
    struct Free
    {
        void operator() (AVSHA*) const noexcept;
    };
    std::unique_ptr<AVSHA, Free> context;
};
} // namespace qzcli
