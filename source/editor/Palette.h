#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's nine named colours (ARGB). Every painting routine of the
// editor draws with these.
namespace ibcol
{
extern const juce::Colour panel;  // section-box fill
extern const juce::Colour edge;   // outlines
extern const juce::Colour txt;    // normal text
extern const juce::Colour dim;    // secondary text, captions
extern const juce::Colour ice;    // main accent
extern const juce::Colour ice2;   // deep accent: switched-on toggles, title
extern const juce::Colour yellow; // caution
extern const juce::Colour red;    // alarm
extern const juce::Colour seg;    // unlit segments, off tracks
} // namespace ibcol

// The editor's one font: the default sans-serif face at the given JUCE height
// (ascent + descent in pixels), bold or plain.
juce::Font ibFont (float height, bool bold);
