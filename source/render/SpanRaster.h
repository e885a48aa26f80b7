#pragma once

#include <juce_graphics/juce_graphics.h>

// A small anti-aliased rasteriser for the window's moving lines and dots,
// writing straight into an image's pixels. Every curve it draws is a graph
// y(x), so a stroke is one vertical span per device column, shaded by the
// exact area the band of the stroke covers in each pixel. Colours blend the
// way JUCE's renderer blends a solid fill at a coverage level. Four
// neighbouring columns are shaded at once, one in each vector lane, with
// the same arithmetic a column on its own would take.
//
// One job a file: the coverage of a pixel (SpanCoverage.cpp), the walk
// along a curve's columns (CurveWalk.h), the blend kernels (BlendKernels.h),
// the strokes that join the two (SpanStroke.cpp), the scans of an alpha
// plane (AlphaScans.cpp) and the dots (FillSquare.cpp).
namespace ibui
{
// Integral over x in [0, 1] of clamp(a + (b - a) x, 0, 1): the share of a
// pixel that lies below an edge entering at height a and leaving at b
// (heights relative to the pixel's top, in pixels).
float rampArea (float a, float b) noexcept;

// Share of the pixel row [row, row + 1] within one device column covered by
// the band c(x) - h <= y <= c(x) + h, with the centre c running straight
// from c0 at the column's left edge to c1 at its right edge.
float bandCoverage (float c0, float c1, float h, int row) noexcept;

// Share of the pixel [p, p + 1] covered by the interval [a, b].
float intervalCoverage (float a, float b, int p) noexcept;

// A curve through points spaced evenly in x, in device pixels.
struct Curve
{
    const float* y = nullptr; // heights of the points
    int count = 0;
    float x0 = 0.0f;   // x of the first point
    float step = 1.0f; // x distance between points (> 0)
};

// The stroke's shape: a line of thickness t drawn on a canvas that is then
// scaled by (sx, sy) to the device has halfY = sy t / 2 and aspect = sx / sy.
// A device column of slope m then holds a span of half height
// halfY * sqrt (1 + (m * aspect)^2).
struct Pen
{
    float halfY = 0.5f;
    float aspect = 1.0f;
};

// Where the pixels are: an ARGB (premultiplied) or RGB bitmap, and the part
// of it that may be touched.
struct Target
{
    juce::Image::BitmapData& bitmap;
    juce::Rectangle<int> clip;
};

// Blends a premultiplied colour at a coverage level (0 ... 255) into one pixel.
void blendPixel (juce::Image::BitmapData& bitmap, int x, int y, juce::PixelARGB colour, int level) noexcept;

// Strokes the curve in one colour (colour with its alpha, not premultiplied).
void strokeCurve (Target target, const Curve& curve, Pen pen, juce::Colour colour) noexcept;

// What lies over a line: a picture of the target's size (premultiplied
// ARGB, or RGB holding its premultiplied colour, i.e. the picture over
// black), its alpha channel on its own (single channel, same size), and
// optionally, per column of the picture, the rows [hiddenTop, hiddenEnd)
// where it is wholly opaque (see opaqueRuns) and the rows [inkTop, inkEnd)
// beyond which it is clear (see inkRows). A picture laid out as the target
// is read fastest; where the line lies in clear rows, the picture is not
// read at all.
struct Cover
{
    const juce::Image::BitmapData& picture;
    const juce::Image::BitmapData& alpha;
    const int* hiddenTop = nullptr;
    const int* hiddenEnd = nullptr;
    const int* inkTop = nullptr;
    const int* inkEnd = nullptr;
};

// Strokes the curve under the cover: each pixel blends towards what the
// picture over the line's colour gives there, so that the picture need not
// be composited again. Transparent pixels of the picture leave the line as
// it is, opaque ones hide it; a column whose line lies wholly within the
// column's hidden rows is passed over without a look. An ARGB target keeps
// its alpha.
void strokeCurveUnder (Target target, const Curve& curve, Pen pen, juce::Colour colour, const Cover& cover) noexcept;

// For each column of an alpha plane, its longest run of opaque (255) rows:
// rows [top[x], end[x]), an empty run (0, 0) where there is none. top and
// end hold the plane's width.
void opaqueRuns (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept;

// For each column of an alpha plane, the rows from its first row that is
// not clear (alpha 0) to its last: [top[x], end[x]), an empty (0, 0) where
// the column is clear throughout.
void inkRows (const juce::Image::BitmapData& alpha, int* top, int* end) noexcept;

// Fills the axis-aligned square (x, y, size, size), device pixels.
void fillSquare (Target target, float x, float y, float size, juce::PixelARGB colour) noexcept;
} // namespace ibui
