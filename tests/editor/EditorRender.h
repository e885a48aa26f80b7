#pragma once

// Rendering and pixel probes shared by the window's tests.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "render/JuceRendererAdapter.h"
#include "support/TestOutput.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qztest
{
// Stands in for a component's cached image to log every region it is asked
// to repaint (its own and its children's, in its coordinates) without
// passing them on.
struct RepaintLog : juce::CachedComponentImage
{
    RepaintLog (juce::Component& c, std::vector<juce::Rectangle<int>>& areas) : owner (c), log (areas) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        log.push_back (owner.getLocalBounds());
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        log.push_back (area);
        return false;
    }
    void releaseResources() override {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>>& log;
};

// Paints c (with its children) into a fresh ARGB image at the given scale.
inline juce::Image render (juce::Component& c, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

// Paints c (with its children) into image the way a window's peer does: the
// peer's origin and clip in image pixels, through the context c's look makes
// (the window's); at a scale, as the window's own transform would.
inline void paintAsPeer (juce::Component& c, juce::Image& image, juce::Point<int> origin,
                         const juce::RectangleList<int>& clip, float scale = 1.0f)
{
    const auto context = c.getLookAndFeel().createGraphicsContext (image, origin, clip);
    juce::Graphics g (*context);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
}

// While one lives, everything paints through the adapted renderer or through
// JUCE's plain one (ibui::setRendererActive).
class RendererMode
{
public:
    explicit RendererMode (bool adapted) : before (ibui::rendererActive()) { ibui::setRendererActive (adapted); }
    ~RendererMode() { ibui::setRendererActive (before); }
    RendererMode (const RendererMode&) = delete;
    RendererMode& operator= (const RendererMode&) = delete;

private:
    bool before;
};

// The modes a pixel test runs in: the adapted renderer where the build holds
// it, and JUCE's plain one always.
inline std::vector<bool> rendererModes()
{
    if (ibui::rendererAdapted())
        return { true, false };
    return { false };
}

inline const char* rendererName (bool adapted) { return adapted ? "adapted renderer" : "plain renderer"; }

inline juce::File outputDir()
{
    return outputFolder ("editor");
}

inline bool savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = outputDir().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

// Pixels of r that satisfy a predicate.
inline int countWhere (const juce::Image& image, juce::Rectangle<int> r, const std::function<bool (juce::Colour)>& pred)
{
    r = r.getIntersection (image.getBounds());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (pred (data.getPixelColour (x, y)))
                ++n;
    return n;
}

// Pixels of r (image coordinates, clipped) whose colour is within tol of c per channel.
inline int countNear (const juce::Image& image, juce::Rectangle<int> r, juce::Colour c, int tol = 12)
{
    return countWhere (image, r, [c, tol] (juce::Colour p) { return channelDistance (p, c) <= tol; });
}

// Largest per-channel difference between two images over r; where it is, if asked.
inline int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> r,
                          juce::Point<int>* where = nullptr)
{
    r = r.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            const int d = std::max (channelDistance (ca, cb), std::abs ((int) ca.getAlpha() - (int) cb.getAlpha()));
            if (d > worst)
            {
                worst = d;
                if (where != nullptr)
                    *where = { x, y };
            }
        }
    return worst;
}

// The first pixel whose bytes differ between two images of one size and
// format, or none: for pictures that must be the same to the bit.
inline std::optional<juce::Point<int>> firstDifferentPixel (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    if (da.width != db.width || da.height != db.height || da.pixelFormat != db.pixelFormat)
        return juce::Point<int> {};
    for (int y = 0; y < da.height; ++y)
        for (int x = 0; x < da.width; ++x)
            if (std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0)
                return juce::Point<int> { x, y };
    return std::nullopt;
}

// The same region painted by hand: a flat background and one line of text.
// Comparing against it shows which word a region carries, in which colour.
inline juce::Image textReference (juce::Rectangle<int> imageSize, juce::Colour background, juce::Font font,
                                  juce::Colour ink, const juce::String& text, juce::Rectangle<float> slot,
                                  juce::Justification j, bool ellipsis = true, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, imageSize.getWidth(), imageSize.getHeight(), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (background);
    g.setColour (ink);
    g.setFont (font);
    g.drawText (text, slot, j, ellipsis);
    return image;
}
} // namespace qztest
