#include "editor/EyesLayer.h"

#include "IBData.h"
#include "editor/EyesMath.h"
#include "editor/Palette.h"
#include "render/SpanRaster.h"

#include <algorithm>
#include <cstdint>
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
// Pixels [from, to) of an ARGB row into an RGB row and an alpha row, four at
// a time where the channels lie as blue, green, red (and alpha) in memory:
// the first three bytes of each pixel, then the fourth. Returns where it
// stopped; the caller takes the rest one by one.
int copyOverBlack (const juce::PixelARGB* src, juce::uint8* rgb, juce::uint8* alpha, int from, int to) noexcept
{
    if constexpr (JUCE_LITTLE_ENDIAN && juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1
                  && juce::PixelARGB::indexR == 2 && juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1
                  && juce::PixelRGB::indexR == 2)
    {
        const auto* in = reinterpret_cast<const juce::uint8*> (src);
        int x = from;
        for (; x + 4 <= to; x += 4)
        {
            std::uint32_t p[4];
            std::memcpy (p, in + 4 * x, 16);
            const std::uint64_t low = (std::uint64_t) (p[0] & 0xffffffu) | ((std::uint64_t) (p[1] & 0xffffffu) << 24)
                                      | ((std::uint64_t) p[2] << 48);
            const std::uint32_t high = ((p[2] >> 16) & 0xffu) | (p[3] << 8);
            const std::uint32_t alphas = (p[0] >> 24) | ((p[1] >> 24) << 8) | ((p[2] >> 24) << 16) | (p[3] & 0xff000000u);
            std::memcpy (rgb + 3 * x, &low, 8);
            std::memcpy (rgb + 3 * x + 8, &high, 4);
            std::memcpy (alpha + x, &alphas, 4);
        }
        return x;
    }
    else
    {
        return from;
    }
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

// In three steps: the glow on its own grid, the eyes, and the picture with
// the glow over the eyes split into its colour over black and its alpha.
// While only the eyes' places or their opening change, the steps after the
// glow touch only the rows' columns where the eyes drew, then or before.
void EyesLayer::buildLayer (const LayerKey& key, const EyesState& state)
{
    const bool glowChanged = paintGlow (key);
    const bool whole = glowChanged || ! layer.image.isValid() || key.scale != layerKey.scale || key.width != layerKey.width
                       || key.height != layerKey.height;
    paintEyes (key, state, whole);
    splitOverBlack (key, whole);
    layerKey = key;
}

void EyesLayer::paintEyes (const LayerKey& key, const EyesState& state, bool whole)
{
    const float w = (float) key.width, h = (float) key.height;
    const auto bounds = juce::Rectangle<float> (w, h);
    whole = layer.prepare (bounds, key.scale, juce::Image::ARGB) || whole;
    canvasToLayer = juce::AffineTransform::scale (w / ibdisp::eyesCanvasW, h / ibdisp::eyesCanvasH).followedBy (layer.toPixels());
    {
        // Transparent black is all zero bytes: cleared row by row, not pixel
        // by pixel through the renderer, and only where the eyes drew.
        const juce::Image::BitmapData cleared (layer.image, juce::Image::BitmapData::writeOnly);
        const auto rowBytes = [&] (int from, int to) { return (size_t) ((to - from) * cleared.pixelStride); };
        for (int half = 0; half < 2; ++half)
        {
            if (whole || drawn[half].size() != (size_t) cleared.height)
                drawn[half].assign ((size_t) cleared.height, {});
            drawnBefore[half].swap (drawn[half]);
            drawn[half].assign ((size_t) cleared.height, {});
        }
        for (int y = 0; y < cleared.height; ++y)
        {
            if (whole)
            {
                std::memset (cleared.getLinePointer (y), 0, rowBytes (0, cleared.width));
                continue;
            }
            for (const auto& before : drawnBefore)
                if (const auto span = before[(size_t) y]; span.to > span.from)
                    std::memset (cleared.getPixelPointer (span.from, y), 0, rowBytes (span.from, span.to));
        }
    }

    const auto shape = ibdisp::eyesShape (state.widthLevel);
    const auto context = ibui::createWindowContext (layer.image, {}, layer.image.getBounds());
    juce::Graphics g (*context);
    g.addTransform (layer.toPixels());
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
    // the width only moves the eyes apart, it is reused as it is, and so
    // are its rows resampled down the columns.
    if (baseShown && openShown && ! (layerScratchValid && layerScratchOpening == key.opening && layerScratchRed == key.red))
    {
        layerScratchValid = ibdisp::flattenEyeLayers (halfArt, openArt, opening, layerScratch);
        layerScratchOpening = key.opening;
        layerScratchRed = key.red;
        for (auto& r : rows)
            r.forget();
        for (auto& r : inkRuns)
            r.valid = false;
    }
    const auto drawPair = [&] (const juce::Image& image, bool kept) {
        drawHalf (g, image, 0, ibdisp::leftEyeDest (shape), kept);
        drawHalf (g, image, 1, ibdisp::rightEyeDest (shape), kept);
    };
    if (baseShown && openShown && layerScratchValid)
    {
        drawPair (layerScratch, true);
    }
    else
    {
        if (baseShown)
            drawPair (halfArt, true);
        if (openShown)
        {
            g.setOpacity (opening);
            drawPair (openArt, false);
            g.setOpacity (1.0f);
        }
    }
}

void EyesLayer::drawHalf (juce::Graphics& g, const juce::Image& image, int half, juce::Rectangle<int> dest, bool kept)
{
    const int srcX = half * 320;
    juce::Graphics::ScopedSaveState saved (g);

    // Where the half may draw: its ink bands, or all of it.
    juce::RectangleList<int> bands;
    if (image.hasAlphaChannel())
    {
        // The runs belong to the art as the rows do, and are kept with them.
        auto& runs = inkRuns[half];
        const juce::ImagePixelData::Ptr pixels (image.getPixelData());
        if (runs.source != pixels || ! runs.valid)
            runs = { pixels, ibdisp::eyeInkRuns (image, srcX), true };
        bands = ibdisp::eyeInkBands (runs.runs, dest);
        clipScratch.clear();
        for (const auto& band : bands)
            clipScratch.addRectangle (band);
        g.reduceClipRegion (clipScratch);
        if (g.isClipEmpty())
            return;
    }
    else
    {
        bands.add (dest);
    }
    auto& spans = drawn[half];
    const auto grid = layer.image.getBounds();
    for (const auto& band : bands)
    {
        // A pixel more each side than the band's outline touches.
        const auto area = band.toFloat().transformedBy (canvasToLayer).getSmallestIntegerContainer().expanded (1).getIntersection (grid);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto& span = spans[(size_t) y];
            span = span.to > span.from ? Span { std::min (span.from, area.getX()), std::max (span.to, area.getRight()) }
                                       : Span { area.getX(), area.getRight() };
        }
    }

    // As Graphics::drawImage draws a part of an image, through the renderer's
    // resampling kept in rows where the art does not change between calls.
    if (! g.clipRegionIntersects (dest))
        return;
    if (auto* window = ibui::WindowContext::of (g); window != nullptr && kept)
    {
        const auto part = image.getClippedImage ({ srcX, 0, 320, 230 });
        const auto transform = juce::AffineTransform::scale ((float) dest.getWidth() / 320.0f, (float) dest.getHeight() / 230.0f)
                                   .translated ((float) dest.getX(), (float) dest.getY());
        if (part.isValid() && window->drawScaled (part, transform, rows[half]))
            return;
    }
    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), srcX, 0, 320, 230);
}

bool EyesLayer::paintGlow (const LayerKey& key)
{
    // The glow over the eyes: drawn once per size, scale and colour on the
    // layer's device grid, and blended over the eyes pixel by pixel as the
    // renderer would blend the gradient itself.
    const float w = (float) key.width, h = (float) key.height;
    const auto bounds = juce::Rectangle<float> (w, h);
    const auto toCanvas = juce::AffineTransform::scale (w / ibdisp::eyesCanvasW, h / ibdisp::eyesCanvasH);
    if (! (glow.prepare (ibdisp::glowSquare().transformedBy (toCanvas).getIntersection (bounds), key.scale, juce::Image::ARGB)
           || glowRed != key.red))
        return false;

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
    return true;
}

// One row's columns [from, to) of the layer with the glow blended over it,
// into the picture over black and the alpha plane.
void EyesLayer::overBlack (int y, int from, int to) noexcept
{
    const auto* src = reinterpret_cast<const juce::PixelARGB*> (layerData->getLinePointer (y));
    auto* dst = baseData->getLinePointer (y);
    auto* a = alphaData->getLinePointer (y);
    const auto put = [dst, a] (int x, const juce::PixelARGB& p) noexcept {
        auto* rgb = dst + 3 * x;
        rgb[juce::PixelRGB::indexR] = p.getRed();
        rgb[juce::PixelRGB::indexG] = p.getGreen();
        rgb[juce::PixelRGB::indexB] = p.getBlue();
        a[x] = p.getAlpha();
    };

    // The glow's columns on this row, in the layer's.
    const auto glowArea = glow.area();
    int glowFirst = to, glowEnd = to;
    const juce::PixelARGB* glowRow = nullptr;
    if (y >= glowArea.getY() && y < glowArea.getBottom())
    {
        const auto row = (size_t) (y - glowArea.getY());
        glowFirst = std::clamp (glowArea.getX() + glowFrom[row], from, to);
        glowEnd = std::clamp (glowArea.getX() + glowTo[row], glowFirst, to);
        glowRow = reinterpret_cast<const juce::PixelARGB*> (glowData->getLinePointer ((int) row));
    }
    int x = copyOverBlack (src, dst, a, from, glowFirst);
    for (; x < glowFirst; ++x)
        put (x, src[x]);
    for (; x < glowEnd; ++x)
    {
        auto p = src[x];
        const auto& over = glowRow[x - glowArea.getX()];
        if (over.getAlpha() != 0)
            p.blend (over);
        put (x, p);
    }
    for (x = copyOverBlack (src, dst, a, x, to); x < to; ++x)
        put (x, src[x]);
}

void EyesLayer::splitOverBlack (const LayerKey& key, bool whole)
{
    // Over black, a premultiplied picture is its own colour channels; its
    // alpha goes on its own plane for the lines beneath.
    const auto bounds = juce::Rectangle<float> ((float) key.width, (float) key.height);
    whole = base.prepare (bounds, key.scale, juce::Image::RGB) || whole;
    if (layerAlpha.getWidth() != layer.image.getWidth() || layerAlpha.getHeight() != layer.image.getHeight())
    {
        layerAlpha = juce::Image (juce::Image::SingleChannel, layer.image.getWidth(), layer.image.getHeight(), false,
                                  juce::SoftwareImageType());
        whole = true;
    }
    const int width = layer.image.getWidth(), height = layer.image.getHeight();
    const juce::Image::BitmapData eyes (layer.image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData colour (base.image, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData alphas (layerAlpha, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData glows (glow.image, juce::Image::BitmapData::readOnly);
    layerData = &eyes;
    baseData = &colour;
    alphaData = &alphas;
    glowData = &glows;

    // Where the picture changed: everything, or per row each half's columns
    // now and before; and the columns those cover, for the scans below.
    std::pair<int, int> columns[2] = { { width, 0 }, { width, 0 } };
    for (int y = 0; y < height; ++y)
    {
        if (whole)
        {
            overBlack (y, 0, width);
            continue;
        }
        Span changed[2];
        for (int half = 0; half < 2; ++half)
        {
            const auto now = drawn[half][(size_t) y], before = drawnBefore[half][(size_t) y];
            const bool had = before.to > before.from, has = now.to > now.from;
            changed[half] = had && has ? Span { std::min (now.from, before.from), std::max (now.to, before.to) }
                                       : (had ? before : now);
            if (changed[half].to > changed[half].from)
                columns[half] = { std::min (columns[half].first, changed[half].from), std::max (columns[half].second, changed[half].to) };
        }
        // The halves' columns, merged where they meet.
        if (changed[0].to >= changed[1].from && changed[1].to > changed[1].from && changed[0].to > changed[0].from)
            overBlack (y, std::min (changed[0].from, changed[1].from), std::max (changed[0].to, changed[1].to));
        else
            for (const auto& c : changed)
                if (c.to > c.from)
                    overBlack (y, c.from, c.to);
    }

    layerData = baseData = alphaData = glowData = nullptr;

    for (auto* runs : { &hiddenTop, &hiddenEnd, &inkTop, &inkEnd })
        runs->resize ((size_t) width);
    if (whole)
        columns[0] = { 0, width }, columns[1] = { width, 0 };
    else if (columns[0].second >= columns[1].first && columns[1].second > columns[1].first)
        columns[0] = { std::min (columns[0].first, columns[1].first), std::max (columns[0].second, columns[1].second) },
        columns[1] = { width, 0 };
    for (const auto& [from, to] : columns)
    {
        if (to <= from)
            continue;
        const juce::Image::BitmapData written (layerAlpha, from, 0, to - from, height, juce::Image::BitmapData::readOnly);
        ibui::opaqueRuns (written, hiddenTop.data() + from, hiddenEnd.data() + from);
        ibui::inkRows (written, inkTop.data() + from, inkEnd.data() + from);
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

        // The picture over the lines, laid out as the frame's pixels: the
        // lines then blend without moving channels about.
        const juce::Image::BitmapData over (base.image, juce::Image::BitmapData::readOnly);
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
