/*
 * Turns meter values and switch states into the short texts and inks of the panel. Each status
 * function returns a Word whose Ink is only a role, and inkColour maps that role to a palette
 * colour. Results depend on the arguments alone; no state is kept.
 */
#include "editor/PanelText.h"

#include "editor/Palette.h"
#include "parameters/ParameterText.h"

#include <algorithm>
#include <cmath>

namespace ibdisp
{
juce::Colour inkColour (Ink ink) noexcept
{
    switch (ink)
    {
        case Ink::ice: return ibcol::ice;
        case Ink::yellow: return ibcol::yellow;
        case Ink::red: return ibcol::red;
        case Ink::txt: break;
    }
    return ibcol::txt;
}

juce::String fixedText (double v, int decimals)
{
    const long long scale = decimals == 1 ? 10 : 100;
    // Rounding happens in whole units of the last decimal: 1.05 with two decimals becomes 105,
    // split below into "1" and a zero-padded "05".
    const double units = std::round (std::abs (v) * (double) scale);
    // Must come before the cast: a NaN, an infinity or a huge value has no valid long long.
    if (! std::isfinite (units) || units > 1.0e15)
        return juce::String (v, decimals);

    // Half away from zero on the magnitude; a negative value that rounds to
    // zero keeps its minus, a negative zero does not.
    const auto n = (long long) units;
    return (v < 0.0 ? "-" : "") + juce::String (n / scale) + "."
           + juce::String (n % scale).paddedLeft ('0', decimals);
}

juce::String correlationText (float v)
{
    return (v >= 0.0f ? "+" : "") + fixedText ((double) v, 2);
}

Word bassWord (bool monoOn, double crossoverHz)
{
    if (! monoOn)
        return { "spento", Ink::txt };
    return { ib::text::hertzToText ((float) crossoverHz), Ink::txt };
}

Word outputWord (bool bypassOn, double gainDb)
{
    if (bypassOn)
        return { "BYPASS", Ink::yellow };
    return { ib::text::decibelsToText ((float) gainDb), Ink::txt };
}

Word alarmWord (bool alert, bool latched)
{
    // The ink follows the latch alone, whatever the text says.
    const Ink ink = latched ? Ink::red : Ink::txt;
    if (alert)
        return { "CONTROFASE!", ink };
    return { latched ? "rilevata" : "nessuna", ink };
}

Word protectWord (bool protectOn, bool limiting)
{
    const juce::String text = protectOn ? (limiting ? "sta limitando" : "attiva") : "spenta";
    return { text, limiting ? Ink::yellow : (protectOn ? Ink::ice : Ink::txt) };
}

juce::String subtitleText()
{
    return juce::String::fromUTF8 ("STEREO IMAGE  \xc2\xb7  PHASE CORRELATOR");
}

juce::Rectangle<float> alertGlowRect (juce::Rectangle<float> eyes, int ring) noexcept
{
    // Rings 0 to 3 grow the rectangle by 10, 7.5, 5 and 2.5 pixels per side.
    const float grow = 10.0f - 2.5f * (float) ring;
    return { eyes.getX() - grow, eyes.getY() - grow,
             std::max (0.0f, eyes.getWidth() + 2.0f * grow),
             std::max (0.0f, eyes.getHeight() + 2.0f * grow) };
}

juce::String titleText() { return "QZ-IMBRA"; }
} // namespace ibdisp
