#include "editor/EyesLayer.h"

#include "IBData.h"
#include "editor/EyesMath.h"
#include "editor/Palette.h"
#include "render/SpanRaster.h"

#include <algorithm>
#include <cstring>

EyeArt EyeArt::embedded()
{
    // The image cache hands every window the same decoded pixels.
    return { juce::ImageCache::getFromMemory (IBData::eyes_half_png, IBData::eyes_half_pngSize),
             juce::ImageCache::getFromMemory (IBData::eyes_open_png, IBData::eyes_open_pngSize),
             juce::ImageCache::getFromMemory (IBData::eyes_half_red_png, IBData::eyes_half_red_pngSize),
             juce::ImageCache::getFromMemory (IBData::eyes_open_red_png, IBData::eyes_open_red_pngSize) };
}

EyesLayer::EyesLayer (EyeArt a) : art (std::move (a))
{
    heights.resize ((size_t) (ibdisp::waveLines * ibdisp::wavePoints));
}

juce::Path EyesLayer::roundedBounds (float w, float h)
{
    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
    return clip;
}

namespace
{
void drawHalf (juce::Graphics& g, const juce::Image& image, int srcX, juce::Rectangle<int> dest, juce::Path& scratch)
{
    juce::Graphics::ScopedSaveState saved (g);
    if (image.hasAlphaChannel())
    {
        ibdisp::eyeInkOutline (image, srcX, dest, scratch);
        g.reduceClipRegion (scratch);
        if (g.isClipEmpty())
            return;
    }
    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), srcX, 0, 320, 230);
}

void drawEyePair (juce::Graphics& g, const juce::Image& image, const ibdisp::EyesShape& shape, juce::Path& scratch)
{
    drawHalf (g, image, 0, ibdisp::leftEyeDest (shape), scratch);
    drawHalf (g, image, 320, ibdisp::rightEyeDest (shape), scratch);
}
} // namespace

const DevicePicture& EyesLayer::frameFor (const EyesState& state, int width, int height, float scale)
{
    if (frame.prepare ({ (float) width, (float) height }, scale, juce::Image::RGB))
        frameValid = false;

    const auto key = layerKeyFor (state, width, height, scale);
    if (! (key == layerKey) || ! layer.image.isValid())
    {
        buildLayer (key, state);
        frameValid = false;
    }
    if (! frameValid || frameState != state)
        buildFrame (state, width, height);
    return frame;
}

EyesLayer::LayerKey EyesLayer::layerKeyFor (const EyesState& state, int width, int height, float scale) const noexcept
{
    const auto shape = ibdisp::eyesShape (state.widthLevel);
    const bool red = ibdisp::eyesRed (state.redLevel);
    const auto& open = red ? art.openRed : art.open;
    LayerKey k;
    k.scale = scale;
    k.width = width;
    k.height = height;
    k.leftX = ibdisp::leftEyeDest (shape).getX();
    k.rightX = ibdisp::rightEyeDest (shape).getX();
    // The renderer blends at 8-bit opacity: openings closer than that look alike.
    k.opening = ibdisp::openLayerShown (shape) && open.isValid() ? juce::roundToInt (shape.lo * 255.0f) : -1;
    k.red = red;
    return k;
}

// In four steps: the eyes, the glow on its own grid, the glow over the
// eyes, and the picture split into its colour over black and its alpha.
void EyesLayer::buildLayer (const LayerKey& key, const EyesState& state)
{
    paintEyes (key, state);
    paintGlow (key);
    blendGlow();
    splitOverBlack (key);
    layerKey = key;
}

void EyesLayer::paintEyes (const LayerKey& key, const EyesState& state)
{
    const float w = (float) key.width, h = (float) key.height;
    const auto bounds = juce::Rectangle<float> (w, h);
    layer.prepare (bounds, key.scale, juce::Image::ARGB);
    {
        // Transparent black is all zero bytes: cleared row by row, not pixel
        // by pixel through the renderer.
        const juce::Image::BitmapData cleared (layer.image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < cleared.height; ++y)
            std::memset (cleared.getLinePointer (y), 0, (size_t) (cleared.width * cleared.pixelStride));
    }

    const auto shape = ibdisp::eyesShape (state.widthLevel);
    layer.paint ([&] (juce::Graphics& g) {
        g.reduceClipRegion (roundedBounds (w, h));
        g.addTransform (juce::AffineTransform::scale (w / ibdisp::eyesCanvasW, h / ibdisp::eyesCanvasH));

        // The half-closed layer, the open one faded in by the width. With
        // both present they are flattened first, at the source resolution,
        // and resampled once.
        const auto& halfArt = key.red ? art.halfRed : art.half;
        const auto& openArt = key.red ? art.openRed : art.open;
        const float opening = key.opening < 0 ? 0.0f : (float) key.opening / 255.0f;
        const bool baseShown = halfArt.isValid();
        const bool openShown = key.opening >= 0;

        // The flattened pair depends only on the opening and the colour: while
        // the width only moves the eyes apart, it is reused as it is.
        if (baseShown && openShown && ! (layerScratchValid && layerScratchOpening == key.opening && layerScratchRed == key.red))
        {
            layerScratchValid = ibdisp::flattenEyeLayers (halfArt, openArt, opening, layerScratch);
            layerScratchOpening = key.opening;
            layerScratchRed = key.red;
        }
        if (baseShown && openShown && layerScratchValid)
        {
            drawEyePair (g, layerScratch, shape, clipScratch);
        }
        else
        {
            if (baseShown)
                drawEyePair (g, halfArt, shape, clipScratch);
            if (openShown)
            {
                g.setOpacity (opening);
                drawEyePair (g, openArt, shape, clipScratch);
                g.setOpacity (1.0f);
            }
        }
    });
}

void EyesLayer::paintGlow (const LayerKey& key)
{
    // The glow over the eyes: drawn once per size, scale and colour on the
    // layer's device grid, and blended over the eyes pixel by pixel as the
    // renderer would blend the gradient itself.
    const float w = (float) key.width, h = (float) key.height;
    const auto bounds = juce::Rectangle<float> (w, h);
    const auto toCanvas = juce::AffineTransform::scale (w / ibdisp::eyesCanvasW, h / ibdisp::eyesCanvasH);
    if (glow.prepare (ibdisp::glowSquare().transformedBy (toCanvas).getIntersection (bounds), key.scale, juce::Image::ARGB)
        || glowRed != key.red)
    {
        glow.image.clear (glow.image.getBounds());
        glow.paint ([&] (juce::Graphics& g) {
            g.addTransform (toCanvas);
            g.setGradientFill (juce::ColourGradient (juce::Colour (key.red ? 0x40ff2828u : 0x1a78b4ffu), 816.0f, 230.0f,
                                                     juce::Colours::transparentBlack, 816.0f + ibdisp::glowRadius, 230.0f, true));
            // The disc holds all of its square's colour.
            g.fillEllipse (ibdisp::glowDisc());
        });
        glowRed = key.red;

        // Per row, the columns the disc reaches: the blend below skips the rest.
        const juce::Image::BitmapData painted (glow.image, juce::Image::BitmapData::readOnly);
        glowFrom.assign ((size_t) painted.height, 0);
        glowTo.assign ((size_t) painted.height, 0);
        for (int y = 0; y < painted.height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (painted.getLinePointer (y));
            int first = 0, end = painted.width;
            while (first < end && row[first].getAlpha() == 0)
                ++first;
            while (end > first && row[end - 1].getAlpha() == 0)
                --end;
            glowFrom[(size_t) y] = first;
            glowTo[(size_t) y] = end;
        }
    }
}

void EyesLayer::blendGlow()
{
    const auto area = glow.area().getIntersection (layer.image.getBounds());
    const juce::Image::BitmapData src (glow.image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (layer.image, juce::Image::BitmapData::readWrite);
    // Held in locals: the pixel stores may alias anything, and would
    // reload the bounds every pixel.
    const int areaWidth = area.getWidth();
    const int offsetX = area.getX() - glow.area().getX();
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto glowRow = (size_t) (y - glow.area().getY());
        const auto* from = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (offsetX, y - glow.area().getY()));
        auto* to = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (area.getX(), y));
        const int end = std::min (areaWidth, glowTo[glowRow] - offsetX);
        for (int x = std::max (0, glowFrom[glowRow] - offsetX); x < end; ++x)
            if (from[x].getAlpha() != 0)
                to[x].blend (from[x]);
    }
}

void EyesLayer::splitOverBlack (const LayerKey& key)
{
    // Over black, a premultiplied picture is its own colour channels; its
    // alpha goes on its own plane for the lines beneath.
    const auto bounds = juce::Rectangle<float> ((float) key.width, (float) key.height);
    base.prepare (bounds, key.scale, juce::Image::RGB);
    if (layerAlpha.getWidth() != layer.image.getWidth() || layerAlpha.getHeight() != layer.image.getHeight())
        layerAlpha = juce::Image (juce::Image::SingleChannel, layer.image.getWidth(), layer.image.getHeight(), false,
                                  juce::SoftwareImageType());
    const juce::Image::BitmapData from (layer.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (base.image, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData alphas (layerAlpha, juce::Image::BitmapData::writeOnly);
    const int width = to.width, height = to.height;
    for (int y = 0; y < height; ++y)
    {
        const auto* src = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
        auto* dst = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (y));
        auto* a = alphas.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            dst[x].set (src[x]);
            a[x] = src[x].getAlpha();
        }
    }
    for (auto* runs : { &hiddenTop, &hiddenEnd, &inkTop, &inkEnd })
        runs->resize ((size_t) alphas.width);
    {
        const juce::Image::BitmapData written (layerAlpha, juce::Image::BitmapData::readOnly);
        ibui::opaqueRuns (written, hiddenTop.data(), hiddenEnd.data());
        ibui::inkRows (written, inkTop.data(), inkEnd.data());
    }
}

void EyesLayer::buildFrame (const EyesState& state, int width, int height)
{
    const float w = (float) width, h = (float) height;
    const float s = layer.scale();

    // The eyes over black, then the lines beneath them.
    {
        const juce::Image::BitmapData from (base.image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (frame.image, juce::Image::BitmapData::readWrite);
        const size_t rowBytes = (size_t) (std::min (from.width, to.width) * to.pixelStride);
        for (int y = 0; y < std::min (from.height, to.height); ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), rowBytes);

        // The picture over the lines laid out as the frame's pixels: the
        // lines then blend without moving channels about.
        const auto& overPicture = to.pixelFormat == base.image.getFormat() ? base.image : layer.image;
        const juce::Image::BitmapData over (overPicture, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData overAlpha (layerAlpha, juce::Image::BitmapData::readOnly);
        const ibui::Cover cover { over, overAlpha, hiddenTop.data(), hiddenEnd.data(), inkTop.data(), inkEnd.data() };
        const auto shape = ibdisp::eyesShape (state.widthLevel);
        ibdisp::waveField ((double) state.clock, (double) state.redLevel, shape, heights.data());

        const float sx = s * w / ibdisp::eyesCanvasW, sy = s * h / ibdisp::eyesCanvasH;
        for (auto& y : heights)
            y *= sy;
        const ibui::Pen pen { 0.9f * sy, sx / sy };
        const ibui::Target target { to, { to.width, to.height } };
        for (int i = 0; i < ibdisp::waveLines; ++i)
        {
            const ibui::Curve curve { heights.data() + i * ibdisp::wavePoints, ibdisp::wavePoints, 0.0f, 8.0f * sx };
            ibui::strokeCurveUnder (target, curve, pen, ibdisp::waveColour (i, state.redLevel), cover);
        }
    }

    if (ibdisp::bannerShown (state.alert, state.tick))
        frame.paint ([&] (juce::Graphics& g) {
            g.setColour (ibcol::red);
            g.setFont (ibFont (13.0f, true));
            g.drawText (ibdisp::bannerText(), ibdisp::bannerRect (w, h), juce::Justification::centred, true);
        });

    frameState = state;
    frameValid = true;
}
