#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's read-outs and status words. The values of the knobs read as
// the parameters' own texts.
namespace ibdisp
{
// The inks the panel's read-outs and status words use.
enum class Ink
{
    txt,
    ice,
    yellow,
    red
};

struct Word
{
    juce::String text;
    Ink ink;
};

juce::Colour inkColour (Ink) noexcept;

// Panel read-outs.
// v with a fixed number of decimals (1 or 2), rounded half away from zero.
juce::String fixedText (double v, int decimals);
juce::String correlationText (float correlation); // "+0.30", "-0.00", "+1.00"
Word bassWord (bool monoOn, double crossoverHz);  // "120 Hz" or "spento"
Word outputWord (bool bypassOn, double gainDb);   // "-3.5 dB" or "BYPASS"
Word alarmWord (bool alert, bool latched);        // "CONTROFASE!", "rilevata", "nessuna"
Word protectWord (bool protectOn, bool limiting); // "sta limitando", "attiva", "spenta"

// Text of the title and subtitle, as the product spells them.
juce::String titleText();
juce::String subtitleText();

// The alert frame's four glow outlines around the eyes, outermost first.
juce::Rectangle<float> alertGlowRect (juce::Rectangle<float> eyes, int ring) noexcept;
} // namespace ibdisp
