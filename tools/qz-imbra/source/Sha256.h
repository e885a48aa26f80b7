#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qzcli
{
// SHA-256 (FIPS 180-4), fed in pieces. The product links no cryptography
// module, and a list's fingerprint needs a digest that every build and every
// machine computes alike.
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
    void compress (const uint8_t* block);

    std::array<uint32_t, 8> state;
    std::array<uint8_t, 64> pending {};
    size_t pendingSize = 0;
    uint64_t totalBytes = 0;
};
} // namespace qzcli
