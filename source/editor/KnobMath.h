#pragma once

#include <juce_graphics/juce_graphics.h>

// The rotary knobs' arithmetic: where each part lies, and which part of a
// knob a change of value repaints.
namespace ibdisp
{
struct KnobGeometry
{
    float cx = 0, cy = 0; // centre
    float R = 0;          // outer radius
    float L = 0;          // arc stroke width
    float A = 0;          // arc radius
    float K = 0;          // body radius
    float P = 0;          // pointer width
};

// The knob drawn in the area (x, y, width, height) of its component.
KnobGeometry knobGeometry (int x, int y, int width, int height) noexcept;

// The pointer's angle at a proportional value.
float knobAngle (float sliderPos, float startAngle, float endAngle) noexcept;

// Where the value arc ends: at the minimum it is a dot at the start.
float knobArcEnd (float theta, float startAngle) noexcept;

// The value arc's strokes: the arc itself (glow 0), then its glow, three
// strokes wider and wider.
constexpr int knobGlowStrokes = 3;
float knobStrokeWidth (const KnobGeometry&, int glow) noexcept;

// What a change of the value from one angle to another repaints, in
// component units: the end of the value arc between the two (from the arc's
// last shared vertex, since the join there changes shape) with its glow, and
// the pointer where it was and where it is. Margins of 3 units cover the
// edges' smoothing at any scale of 1 or more.
struct KnobChange
{
    juce::Rectangle<int> arc, pointerBefore, pointerAfter;
};
KnobChange knobChange (const KnobGeometry&, float startAngle, float fromTheta, float toTheta) noexcept;
} // namespace ibdisp
