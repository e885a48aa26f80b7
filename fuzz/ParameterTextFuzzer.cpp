// Hosts hand typed text to the parameters and ask them for value texts. Any
// text must give a finite normalised value, and a value's own text must read
// back as the same value.
#include "FuzzSupport.h"

#include "PluginProcessor.h"
#include "parameters/ParameterText.h"

#include <cmath>
#include <cstring>

namespace
{
ImbraProcessor& processor()
{
    static auto* p = new ImbraProcessor(); // lives for the whole run
    return *p;
}

void checkParameter (juce::RangedAudioParameter& param, const juce::String& typed)
{
    const float v = param.getValueForText (typed);
    qzfuzz::check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "typed text gives a bad normalised value");

    const auto& range = param.getNormalisableRange();
    const float plain = range.snapToLegalValue (range.convertFrom0to1 (v));
    qzfuzz::check (std::isfinite (plain) && plain >= range.start && plain <= range.end,
                   "typed text gives a plain value out of range");

    // The shown text of that value reads back as the same value.
    const auto shown = param.getText (range.convertTo0to1 (plain), 1024);
    qzfuzz::check (shown.isNotEmpty(), "empty value text");
    const float again = range.snapToLegalValue (range.convertFrom0to1 (param.getValueForText (shown)));
    qzfuzz::check (std::abs (again - plain) <= 1.0e-4f * juce::jmax (1.0f, std::abs (plain)),
                   "value text does not read back as its value");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    qzfuzz::initialiseJuce();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto typed = qzfuzz::textFrom (data, size);

    for (auto* id : ib::ids::all)
    {
        auto* param = processor().apvts.getParameter (id);
        qzfuzz::check (param != nullptr, "parameter missing");
        checkParameter (*param, typed);
    }

    // The raw text functions take any float a caller may hold, NaN included.
    if (size >= sizeof (float))
    {
        float f;
        std::memcpy (&f, data, sizeof (float));
        qzfuzz::check (ib::text::widthToText (f).isNotEmpty(), "empty width text");
        qzfuzz::check (ib::text::hertzToText (f).isNotEmpty(), "empty frequency text");
        qzfuzz::check (ib::text::decibelsToText (f).isNotEmpty(), "empty gain text");
    }
    juce::ignoreUnused (ib::text::widthFromText (typed));
    return 0;
}
