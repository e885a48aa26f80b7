#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The one place that reaches past JUCE's public API into its software
// renderer (RenderingHelpers and the renderer's protected state). Those
// internals are no interface and change without notice, so the code behind
// this header is compiled only on the JUCE versions it was checked on pixel
// for pixel (JuceRendererAdapter.cpp lists them). On any other JUCE, or with
// QZ_PLAIN_JUCE_RENDERER, every function here takes JUCE's public way to the
// same pixels, and the window is painted by JUCE's own renderer.
namespace ibui
{
// Whether this build holds the adapted renderer.
bool rendererAdapted() noexcept;

// Whether windows and pictures are painted through it: rendererAdapted(),
// unless switched off. Tests and benchmarks switch it to compare both ways
// in one build. Message thread only.
bool rendererActive() noexcept;
void setRendererActive (bool) noexcept;

// The context the window's image is painted with: ours while the adapted
// renderer is active, else JUCE's software renderer.
std::unique_ptr<juce::LowLevelGraphicsContext> createWindowContext (const juce::Image&, juce::Point<int> origin,
                                                                    const juce::RectangleList<int>& clip);

// A picture's rows resampled down its columns the way the renderer
// resamples them, kept from one drawing to the next (WindowContext::
// drawScaled): a picture that only moves sideways is then resampled along
// its rows alone. They belong to one picture's pixels: forget them whenever
// those change.
class ResampledRows
{
public:
    ResampledRows();
    ~ResampledRows();
    ResampledRows (const ResampledRows&) = delete;
    ResampledRows& operator= (const ResampledRows&) = delete;

    void forget() noexcept;

    struct Store;
    std::unique_ptr<Store> store;
};

// JUCE's software renderer that can also copy a picture (opaque RGB, or
// premultiplied ARGB blended over) into the window's image row by row, where
// JUCE would build an edge table the size of the picture and go through it
// pixel by pixel. The copy gives the very pixels drawImageTransformed gives;
// wherever it could not (a clip that is not a list of rectangles, a transform
// that is not a whole-pixel shift, an opacity below one), it declines and
// the caller draws the usual way.
class WindowContext
{
public:
    // The context behind g when it is one of ours, else nullptr.
    static WindowContext* of (juce::Graphics&) noexcept;

    // Draws an RGB or ARGB picture as drawImageTransformed (picture,
    // transform) would, when it can. False: nothing was drawn.
    virtual bool copyPicture (const juce::Image& picture, const juce::AffineTransform& transform) = 0;

    // The same through a mask in device pixels, as the picture drawn through
    // the clip path the mask was made from.
    virtual bool copyPictureThrough (const juce::Image& picture, const juce::AffineTransform& transform,
                                     const juce::EdgeTable& mask)
        = 0;

    // Draws an ARGB picture into an ARGB image as drawImageTransformed
    // (picture, transform) would where the transform scales and shifts
    // without turning: the same pixels, the renderer's resampling done in
    // two passes, the one down the columns kept in rows. False: nothing was
    // drawn (another transform, format or opacity).
    virtual bool drawScaled (const juce::Image& picture, const juce::AffineTransform& transform, ResampledRows& rows) = 0;

    // User space to the image's pixels, as it stands.
    virtual juce::AffineTransform deviceTransform() const = 0;

    // The coverage of a path over a rectangle of user space, in the image's
    // pixels: what a clip to the rectangle and then to the path lets through.
    virtual juce::EdgeTable maskOf (const juce::Path&, juce::Rectangle<int> area) const = 0;

protected:
    WindowContext() = default;
    ~WindowContext() = default;
    WindowContext (const WindowContext&) = default;
    WindowContext& operator= (const WindowContext&) = default;
};

// Blends a colour into an RGB bitmap as far as coverage covers each pixel,
// as JUCE's renderer fills a path's edge table with a solid colour.
void fillCoverage (const juce::EdgeTable& coverage, const juce::Image::BitmapData& rgb, juce::PixelARGB colour);
} // namespace ibui
