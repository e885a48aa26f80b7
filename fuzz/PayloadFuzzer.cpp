// The state inside a preset file is JUCE's base-64 text ("<count>.<chars>").
// JUCE's own decoder trusts the count; ours must refuse what would throw or
// allocate without bound, and otherwise decode exactly as JUCE does.
#include "FuzzSupport.h"

#include "presets/PresetFiles.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qzfuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = qzfuzz::textFrom (data, size);

    juce::MemoryBlock decoded;
    decoded.append ("keep", 4);
    const bool ok = qzpresets::decodePayload (text, decoded);

    if (! ok)
    {
        qzfuzz::check (decoded.getSize() == 4 && decoded.matches ("keep", 4), "refused payload changed the block");
        return 0;
    }

    qzfuzz::check (decoded.getSize() > 0 && decoded.getSize() <= (size_t) qzpresets::maxPayloadBytes,
                   "accepted block size outside 1..cap");
    qzfuzz::check (text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue() == (juce::int64) decoded.getSize(),
                   "block size differs from the stated count");

    // Accepted text is decoded as JUCE decodes it (safe here: the count is checked).
    juce::MemoryBlock reference;
    qzfuzz::check (reference.fromBase64Encoding (text) && reference == decoded, "decoding differs from JUCE's");

    // And the block's own text form comes back as the same block.
    juce::MemoryBlock again;
    qzfuzz::check (qzpresets::decodePayload (decoded.toBase64Encoding(), again) && again == decoded,
                   "block does not survive its own text form");
    return 0;
}
