#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

// The panel's fixed layout on its 880 x 660 canvas, and the rules that place
// controls inside their section boxes.
namespace ibl
{
constexpr int canvasWidth = 880;
constexpr int canvasHeight = 660;

inline const juce::Rectangle<int> programBox { 610, 22, 250, 30 };
inline const juce::Rectangle<int> eyesArea { 20, 70, 840, 230 };
inline const juce::Rectangle<int> widthBox { 20, 316, 200, 214 };
inline const juce::Rectangle<int> corrBox { 234, 316, 426, 214 };
inline const juce::Rectangle<int> gonioBox { 674, 316, 186, 214 };
inline const juce::Rectangle<int> widthKnob { 50, 350, 140, 130 };
inline const juce::Rectangle<int> alarmBox { 20, 544, 219, 76 };
inline const juce::Rectangle<int> protectBox { 253, 544, 199, 76 };
inline const juce::Rectangle<int> bassBox { 466, 544, 209, 76 };
inline const juce::Rectangle<int> outputBox { 689, 544, 171, 76 };
inline const juce::Rectangle<int> resetButton { 165, 578, 62, 24 };

// r shrunk by `by` on every side, then `top` more off its top; never negative.
inline juce::Rectangle<int> insetThenTrimTop (juce::Rectangle<int> r, int by, int top)
{
    const int w = std::max (0, r.getWidth() - 2 * by);
    const int h = std::max (0, r.getHeight() - 2 * by);
    const int cut = std::min (h, top);
    return { r.getX() + by, r.getY() + by + cut, w, h - cut };
}

inline juce::Rectangle<int> meterIn (juce::Rectangle<int> corr) { return insetThenTrimTop (corr, 12, 32); }
inline juce::Rectangle<int> gonioIn (juce::Rectangle<int> gonio) { return insetThenTrimTop (gonio, 14, 26); }

// The listen selector in the goniometer box's header, between the box's edges
// less 12 and from 6 below its top down to just above the scope; its tag
// shares the title's row, right of "GONIOMETRO".
inline juce::Rectangle<int> listenIn (juce::Rectangle<int> gonio)
{
    return { gonio.getX() + 12, gonio.getY() + 6, std::max (0, gonio.getWidth() - 24), 33 };
}

// A switch at the right end of its section box.
inline juce::Rectangle<int> toggleIn (juce::Rectangle<int> b) { return { b.getRight() - 60, b.getY() + 31, 54, 30 }; }

// A small knob at the left end of its section box.
inline juce::Rectangle<int> smallKnobIn (juce::Rectangle<int> b) { return { b.getX() + 8, b.getY() + 24, 44, 44 }; }
} // namespace ibl
