#pragma once

// Shared by the fuzz targets: JUCE's message manager (the parameter tree
// starts a timer) and a loud stop when a property of the product breaks.
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qzfuzz
{
// Never shut down: JUCE's own statics may already be gone when a static of
// ours would run the shutdown at exit.
inline void initialiseJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

// A broken property counts as a crash: libFuzzer keeps the input.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "property broken: %s\n", what);
    std::abort();
}

inline void check (bool ok, const char* what)
{
    if (! ok)
        fail (what);
}

// The fuzz input as text: valid UTF-8 as such, anything else byte by byte,
// so invalid sequences still reach the parsers as odd characters.
inline juce::String textFrom (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
        return juce::String::fromUTF8 (chars, (int) size);

    juce::String s;
    s.preallocateBytes (size * 2);
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            s += juce::String::charToString ((juce::juce_wchar) data[i]);
    return s;
}
} // namespace qzfuzz
