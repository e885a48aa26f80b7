/*
 * Wraps FFmpeg's SHA-256 context in an owning pointer: construction allocates and initialises it,
 * add feeds it, and finish takes the digest, which finishHex spells out.
 */
#include "Sha256.h"

extern "C"
{
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <new>

namespace qzcli
{
void Sha256::Free::operator() (AVSHA* c) const noexcept
{
    av_free (c);
}

Sha256::Sha256() : context (av_sha_alloc())
{
    if (context == nullptr || av_sha_init (context.get(), 256) != 0)
        throw std::bad_alloc();
}

void Sha256::add (const void* data, size_t size)
{
    av_sha_update (context.get(), static_cast<const uint8_t*> (data), size);
}

std::array<uint8_t, 32> Sha256::finish()
{
    std::array<uint8_t, 32> digest {};
    av_sha_final (context.get(), digest.data());
    return digest;
}

std::string Sha256::finishHex()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : finish())
    {
        // High half first, so the byte 0x0a becomes "0a" and each byte keeps two digits.
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}
} // namespace qzcli
