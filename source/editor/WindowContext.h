#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The renderer the window is painted with, and the look that hands it out.
//
// JUCE's Linux peer asks its top-level component's look for the graphics
// context of every repaint. Ours is JUCE's software renderer that can also
// copy a picture (opaque RGB, or premultiplied ARGB blended over) into the
// window's image row by row, where JUCE would build an edge table the size
// of the picture and go through it pixel by pixel. The copy gives the very
// pixels drawImageTransformed gives; wherever it could not (a clip that is
// not a list of rectangles, a transform that is not a whole-pixel shift, an
// opacity below one), it declines and the caller draws the usual way.
namespace ibui
{
#if JUCE_MAJOR_VERSION < 8
class WindowContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // The context behind g when it is one of ours, else nullptr.
    static WindowContext* of (juce::Graphics&) noexcept;

    // Draws an RGB or ARGB picture as drawImageTransformed (picture,
    // transform) would, when it can. False: nothing was drawn.
    bool copyPicture (const juce::Image& picture, const juce::AffineTransform& transform);

    // The same through a mask in device pixels, as the picture drawn through
    // the clip path the mask was made from.
    bool copyPictureThrough (const juce::Image& picture, const juce::AffineTransform& transform, const juce::EdgeTable& mask);

    // User space to the image's pixels, as it stands.
    juce::AffineTransform deviceTransform() const;

    // The coverage of a path over a rectangle of user space, in the image's
    // pixels: what a clip to the rectangle and then to the path lets through.
    juce::EdgeTable maskOf (const juce::Path&, juce::Rectangle<int> area) const;

private:
    bool copy (const juce::Image&, const juce::AffineTransform&, const juce::EdgeTable*);
};
#else
// JUCE 8 paints through its own contexts: no shortcut there.
struct WindowContext
{
    static WindowContext* of (juce::Graphics&) noexcept { return nullptr; }
    bool copyPicture (const juce::Image&, const juce::AffineTransform&) { return false; }
    bool copyPictureThrough (const juce::Image&, const juce::AffineTransform&, const juce::EdgeTable&) { return false; }
    juce::AffineTransform deviceTransform() const { return {}; }
    juce::EdgeTable maskOf (const juce::Path&, juce::Rectangle<int> area) const { return juce::EdgeTable (area); }
};
#endif

// JUCE's default look, unchanged, but for the context it paints windows with.
class WindowLook : public juce::LookAndFeel_V4
{
public:
    WindowLook();
    ~WindowLook() override;

#if JUCE_MAJOR_VERSION < 8
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image&, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override;
#endif

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowLook)
};

// While one of these lives, the module's default look is a WindowLook, so the
// window around an editor (the Standalone's, a plug-in wrapper's, a test
// host's) paints through a WindowContext. Shared by every open editor; the
// last one to close puts JUCE's own default back. Leaves a default that is
// not JUCE's plain one alone.
class DefaultWindowLook
{
public:
    DefaultWindowLook();
    ~DefaultWindowLook();

    // Whether the default look is the shared WindowLook.
    static bool installed() noexcept;

private:

    JUCE_DECLARE_NON_COPYABLE (DefaultWindowLook)
};
} // namespace ibui
