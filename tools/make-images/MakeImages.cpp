// Draws the window's pictures with JUCE's graphics and writes them as PNG:
// the maker's logo (963 x 232) and four eye images (640 x 230: left eye in
// the left half, right eye in the right half, the same framing in all four).
//
//   qz_make_images [output-folder] [--preview preview-folder]
//
// Everything is drawn at twice the size and box-filtered down, so thin
// strokes such as lashes come out smooth. The output is deterministic.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

using namespace juce;

namespace
{
// Layers and canvases are allocated at ss times their unit size, and downsample divides by it once
// at the end. A buffer left at unit size would cover only a quarter of its canvas.
constexpr int ss = 2; // supersampling factor

// Eases from 0 at e0 to 1 at e1 with a flat slope at both ends, and holds those values outside. e0
// and e1 must differ. smoothStep (0.34, 0.38, 0.36) has t = 0.5 and gives 0.25 * 2 = 0.5.
float smoothStep (float e0, float e1, float x)
{
    const float t = jlimit (0.0f, 1.0f, (x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// ------------------------------------------------------------------ pixels

// Separable Gaussian blur of premultiplied ARGB, in place.
void blur (Image& img, float sigma)
{
    // Besides skipping needless work, this keeps the division by sigma squared below away from
    // zero.
    if (sigma <= 0.0f)
        return;

    // Three sigmas on each side hold nearly all of the bell curve: a sigma of 28 pixels gives a
    // radius of 84 and 169 weights.
    const int radius = (int) std::ceil (sigma * 3.0f);
    std::vector<float> kernel ((size_t) (2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[(size_t) (i + radius)] = std::exp (-0.5f * (float) (i * i) / (sigma * sigma));
    // The weights must add up to one, or each pass would change the overall alpha and brightness.
    for (auto& k : kernel)
        k /= sum;

    const int w = img.getWidth(), h = img.getHeight();
    // Both buffers hold four floats per pixel (alpha, red, green, blue), so nothing is rounded to
    // 8 bits between the two passes.
    std::vector<float> a ((size_t) (w * h * 4)), b (a.size());

    {
        // The enclosing block releases this read access before the image is opened again for
        // writing.
        Image::BitmapData data (img, Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // The cast needs an ARGB image. The values stay premultiplied, so clear pixels add
                // no colour and soft edges get no dark fringe.
                const auto* p = reinterpret_cast<const PixelARGB*> (data.getPixelPointer (x, y));
                float* d = &a[(size_t) ((y * w + x) * 4)];
                d[0] = p->getAlpha();
                d[1] = p->getRed();
                d[2] = p->getGreen();
                d[3] = p->getBlue();
            }
    }

    // One blur pass along the axis that (dx, dy) selects. src and dst must be different buffers,
    // since neighbours are still read after a pixel has been written.
    auto pass = [&] (const std::vector<float>& src, std::vector<float>& dst, int dx, int dy) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float acc[4] = {};
                for (int i = -radius; i <= radius; ++i)
                {
                    // Samples past the border repeat the edge pixel, so the kernel keeps its full
                    // weight there.
                    const int sx = jlimit (0, w - 1, x + i * dx);
                    const int sy = jlimit (0, h - 1, y + i * dy);
                    const float k = kernel[(size_t) (i + radius)];
                    const float* s = &src[(size_t) ((sy * w + sx) * 4)];
                    for (int c = 0; c < 4; ++c)
                        acc[c] += k * s[c];
                }
                float* d = &dst[(size_t) ((y * w + x) * 4)];
                for (int c = 0; c < 4; ++c)
                    d[c] = acc[c];
            }
    };
    // Across into b, then down and back into a, which is the buffer the write loop reads. At
    // radius 84 this takes 338 samples per pixel instead of 169 * 169 = 28561.
    pass (a, b, 1, 0);
    pass (b, a, 0, 1);

    Image::BitmapData data (img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* s = &a[(size_t) ((y * w + x) * 4)];
            auto q = [] (float v) { return (uint8) jlimit (0, 255, (int) std::lround (v)); };
            const uint8 al = q (s[0]);
            auto* p = reinterpret_cast<PixelARGB*> (data.getPixelPointer (x, y));
            // A premultiplied colour may not exceed its alpha. The jmin holds that rule even if
            // the float sums drift apart slightly.
            p->setARGB (al, jmin (al, q (s[1])), jmin (al, q (s[2])), jmin (al, q (s[3])));
        }
}

// Box-filters an image down by the supersampling factor.
Image downsample (const Image& src)
{
    // Integer division would drop a leftover row or column, so canvases are made as exact
    // multiples of ss: 1280 x 460 becomes 640 x 230.
    const int w = src.getWidth() / ss, h = src.getHeight() / ss;
    Image out (Image::ARGB, w, h, true);
    Image::BitmapData s (src, Image::BitmapData::readOnly);
    Image::BitmapData d (out, Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int acc[4] = {};
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i)
                {
                    const auto* p = reinterpret_cast<const PixelARGB*> (s.getPixelPointer (x * ss + i, y * ss + j));
                    acc[0] += p->getAlpha();
                    acc[1] += p->getRed();
                    acc[2] += p->getGreen();
                    acc[3] += p->getBlue();
                }
            const int n = ss * ss;
            // Adding n / 2 rounds to the nearest value instead of down: with n = 4 a sum of 6
            // gives (6 + 2) / 4 = 2, where plain division gives 1.
            auto avg = [n] (int v) { return (uint8) ((v + n / 2) / n); };
            reinterpret_cast<PixelARGB*> (d.getPixelPointer (x, y))->setARGB (avg (acc[0]), avg (acc[1]), avg (acc[2]), avg (acc[3]));
        }
    return out;
}

// Flips left to right by sending column x to width - 1 - x, so in a 640 pixel wide canvas column 0
// lands on 639. The source must be ARGB, because pixels are copied through PixelARGB pointers.
Image mirrored (const Image& src)
{
    Image out (Image::ARGB, src.getWidth(), src.getHeight(), true);
    Image::BitmapData s (src, Image::BitmapData::readOnly);
    Image::BitmapData d (out, Image::BitmapData::writeOnly);
    for (int y = 0; y < src.getHeight(); ++y)
        for (int x = 0; x < src.getWidth(); ++x)
            *reinterpret_cast<PixelARGB*> (d.getPixelPointer (src.getWidth() - 1 - x, y))
                = *reinterpret_cast<const PixelARGB*> (s.getPixelPointer (x, y));
    return out;
}

// A transparent layer of the given size in supersampled pixels, drawn by fn
// in unscaled units, then blurred by sigma units.
Image softLayer (int w, int h, float sigma, const std::function<void (Graphics&)>& fn)
{
    Image img (Image::ARGB, w * ss, h * ss, true);
    {
        // The Graphics lives in its own block so that drawing has ended before blur reads the
        // pixels.
        Graphics g (img);
        g.addTransform (AffineTransform::scale ((float) ss));
        fn (g);
    }
    // The drawing is scaled by the transform but the blur works on raw pixels, so sigma is
    // converted here: 14 units become 28 pixels.
    blur (img, sigma * (float) ss);
    return img;
}

// Lays a layer over g pixel for pixel. Layer and target must have the same supersampled size, and
// g must carry no scale, or the layer would be enlarged twice.
void put (Graphics& g, const Image& layer, float opacity = 1.0f)
{
    g.setOpacity (opacity);
    g.drawImageAt (layer, 0, 0);
    // Restores full opacity so that this layer's fade does not carry over into the next drawing
    // call.
    g.setOpacity (1.0f);
}

Font plainFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    // FontOptions came with JUCE 8, so the constructor is picked at compile time.
    return Font (FontOptions (height, Font::plain));
#else
    return Font (height, Font::plain);
#endif
}

// Round joints and ends keep wide strokes from growing spikes where the two lids meet at a sharp
// corner.
PathStrokeType stroke (float w) { return PathStrokeType (w, PathStrokeType::curved, PathStrokeType::rounded); }

// ------------------------------------------------------------------ eye

constexpr int eyeW = 320, eyeH = 230;

// A cubic curve from p0 to p3, pulled towards p1 and p2, with t running from 0 to 1. The direction
// of travel matters: the lashes take their outward side from it.
struct Bezier
{
    Point<float> p0, p1, p2, p3;

    Point<float> at (float t) const
    {
        const float u = 1.0f - t;
        return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
    }

    // The derivative scaled to unit length. Where it vanishes, the lower bound on the divisor
    // gives a vector near zero instead of NaN.
    Point<float> tangent (float t) const
    {
        const float u = 1.0f - t;
        const auto d = (p1 - p0) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) + (p3 - p2) * (3.0f * t * t);
        return d / jmax (1.0e-6f, d.getDistanceFromOrigin());
    }

    Bezier shifted (float dx, float dy) const
    {
        const Point<float> o (dx, dy);
        return { p0 + o, p1 + o, p2 + o, p3 + o };
    }
};

// The curve is left open so that it can be stroked as a line or extended into a larger outline.
Path pathOf (const Bezier& b)
{
    Path p;
    p.startNewSubPath (b.p0);
    p.cubicTo (b.p1, b.p2, b.p3);
    return p;
}

// The left eye, drawn unmirrored: outer corner on the left, inner corner
// (towards the nose) on the right.
struct EyeShape
{
    // Positions are in unscaled units within one 320 x 230 half, with y growing downwards. Both
    // lids start or end exactly on outer and inner, which is what closes the opening.
    Point<float> outer { 78.0f, 111.0f };
    Point<float> inner { 258.0f, 121.0f };
    Point<float> irisCentre { 170.0f, 112.0f };
    float irisRadius = 38.0f;
    Bezier upper, lower, crease, lowerCrease;

    explicit EyeShape (bool half)
    {
        // Only the upper lid and the crease depend on half; iris, corners and lower lid stay put,
        // so the half-closed picture lines up with the open one when they are blended. At t = 0.5
        // the open lid is at y = (111 + 3 * 64 + 3 * 60 + 121) / 8 = 75.5, just below the iris's
        // top at 74. The half-closed lid is at 107.4, close to the iris's centre at 112.
        upper = half ? Bezier { outer, { 116.0f, 106.0f }, { 214.0f, 103.0f }, inner }
                     : Bezier { outer, { 114.0f, 64.0f }, { 212.0f, 60.0f }, inner };
        // Runs from inner to outer, against the upper lid, so that opening() can chain the two
        // into one loop.
        lower = { inner, { 216.0f, 158.0f }, { 122.0f, 160.0f }, outer };
        crease = half ? Bezier { { 90.0f, 102.0f }, { 120.0f, 52.0f }, { 214.0f, 46.0f }, { 254.0f, 108.0f } }
                      : Bezier { { 90.0f, 100.0f }, { 120.0f, 44.0f }, { 214.0f, 36.0f }, { 254.0f, 106.0f } };
        lowerCrease = { { 104.0f, 146.0f }, { 140.0f, 178.0f }, { 210.0f, 178.0f }, { 248.0f, 137.0f } };
    }

    // The lower curve starts where the upper one ends, so its p0 needs no line of its own.
    Path opening() const
    {
        Path p;
        p.startNewSubPath (upper.p0);
        p.cubicTo (upper.p1, upper.p2, upper.p3);
        p.cubicTo (lower.p1, lower.p2, lower.p3);
        p.closeSubPath();
        return p;
    }
};

struct Stop
{
    float at;
    Colour colour;
};

// Expects at least one stop, in ascending order of position; outside their range the end colours
// hold. With the blue stops, x = 0.57 lies halfway between 0.50 and 0.64 and gives an even mix of
// those two colours.
Colour colourAt (const std::vector<Stop>& stops, float x)
{
    if (x <= stops.front().at)
        return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i)
        if (x <= stops[i].at)
            return stops[i - 1].colour.interpolatedWith (stops[i].colour,
                                                         (x - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops.back().colour;
}

// The iris with its fibres, collarette, limbal ring and pupil, as a layer.
Image irisLayer (const EyeShape& e, bool red)
{
    // The stops line up in columns: kept by hand.
    // clang-format off
    const std::vector<Stop> blue {
        { 0.30f, Colour (40, 70, 110) },   { 0.42f, Colour (120, 165, 205) }, { 0.50f, Colour (150, 195, 235) },
        { 0.64f, Colour (80, 150, 232) },  { 0.84f, Colour (44, 104, 200) },  { 0.95f, Colour (20, 50, 110) },
        { 1.00f, Colour (10, 24, 60) }
    };
    // Uses the same positions as the blue stops, so the rings stay in place and only their colour
    // changes.
    const std::vector<Stop> redStops {
        { 0.30f, Colour (110, 25, 25) },   { 0.42f, Colour (235, 130, 105) }, { 0.50f, Colour (255, 160, 120) },
        { 0.64f, Colour (240, 70, 55) },   { 0.84f, Colour (200, 28, 30) },   { 0.95f, Colour (100, 8, 12) },
        { 1.00f, Colour (50, 0, 6) }
    };
    // clang-format on
    const auto& stops = red ? redStops : blue;

    // Fibres: a fixed sum of angular waves, twisted a little along the radius.
    Random rng (1234);
    struct Wave
    {
        // k is the number of cycles round the iris. It has to be whole, so that the sine meets
        // itself where atan2 jumps from pi to -pi; a fraction would show as a seam.
        float k, phase, amp, twist;
    };
    std::vector<Wave> waves;
    // Finer waves are weaker: the amplitude is 0.33 for k = 9 and 0.087 for k = 131. The braces
    // are evaluated left to right, so phase takes the first random number and twist the second,
    // and the pattern is the same on each run.
    for (float k : { 9.0f, 14.0f, 23.0f, 37.0f, 53.0f, 71.0f, 97.0f, 131.0f })
        waves.push_back ({ k, rng.nextFloat() * MathConstants<float>::twoPi, 1.0f / std::sqrt (k),
                           (rng.nextFloat() - 0.5f) * 3.0f });
    // Dividing by the sum of the amplitudes later keeps f between -1 and 1.
    float ampSum = 0.0f;
    for (auto& w : waves)
        ampSum += w.amp;

    // A fraction of the iris radius: 0.36 * 38 is about 13.7 units.
    const float pupil = 0.36f;
    // Cleared on creation, because the loop skips pixels outside the iris and these must stay
    // transparent.
    Image img (Image::ARGB, eyeW * ss, eyeH * ss, true);
    Image::BitmapData data (img, Image::BitmapData::writeOnly);

    for (int py = 0; py < img.getHeight(); ++py)
        for (int px = 0; px < img.getWidth(); ++px)
        {
            // The half pixel samples the pixel's centre: px = 340 gives 340.5 / 2 - 170 = 0.25
            // units right of the iris's centre.
            const float x = ((float) px + 0.5f) / (float) ss - e.irisCentre.x;
            const float y = ((float) py + 0.5f) / (float) ss - e.irisCentre.y;
            const float r = std::sqrt (x * x + y * y);
            const float rn = r / e.irisRadius;
            // Skips the costly part well outside the rim. The limit is at 39.9 units, while the
            // edge alpha below is already zero from 38.25, so nothing visible is cut off.
            if (rn > 1.05f)
                continue;

            const float a = std::atan2 (y, x);
            float f = 0.0f;
            for (auto& w : waves)
                f += w.amp * std::sin (w.k * a + w.phase + w.twist * rn);
            f /= ampSum;

            Colour c = colourAt (stops, rn);
            // Brightness varies by at most 30 % either way. The two ramps fade the fibres in
            // between 0.33 and 0.5 and out between 0.9 and 1.0, which leaves the pupil and the
            // dark outer ring plain.
            const float fibre = 1.0f + (0.30f * f) * smoothStep (0.33f, 0.5f, rn) * (1.0f - smoothStep (0.9f, 1.0f, rn));
            // The collarette: a ragged bright ring a little outside the pupil.
            const float ragged = 0.47f + 0.035f * std::sin (11.0f * a + 1.3f) + 0.02f * std::sin (23.0f * a);
            // A bell curve around a radius that wavers between 0.415 and 0.525, again with whole
            // cycle counts so that the ring closes.
            const float collar = std::exp (-std::pow ((rn - ragged) / 0.035f, 2.0f));
            c = c.withMultipliedBrightness (fibre).interpolatedWith (red ? Colour (255, 200, 150) : Colour (200, 225, 240),
                                                                     0.35f * collar);

            // Pupil, with a soft edge.
            const float inPupil = 1.0f - smoothStep (pupil - 0.02f, pupil + 0.02f, rn);
            // Mixed in after the fibres and the collarette so that it covers both: fully up to
            // 0.34, not at all from 0.38.
            c = c.interpolatedWith (Colour (6, 6, 9), inPupil);

            // A ramp one supersampled pixel wide smooths the rim: alpha is 1 at r = 37.75, 0.5 at
            // 38 and 0 at 38.25.
            const float edge = jlimit (0.0f, 1.0f, (e.irisRadius - r) * (float) ss + 0.5f);
            // getPixelARGB premultiplies the colour, which raw writes into an ARGB image require.
            reinterpret_cast<PixelARGB*> (data.getPixelPointer (px, py))->set (c.withAlpha (edge).getPixelARGB());
        }
    return img;
}

// A tapered, slightly curled lash from base along dir.
Path lash (Point<float> base, Point<float> dir, Point<float> curl, float length, float w0, float w1)
{
    // Only the tip is moved by curl, while the control point stays on the straight line. The lash
    // therefore leaves the lid along dir and bends later. With a unit dir, length is in drawing
    // units.
    const auto tip = base + dir * length + curl;
    const auto ctrl = base + dir * (length * 0.55f);
    constexpr int n = 10;
    std::vector<Point<float>> left, right;
    for (int i = 0; i <= n; ++i)
    {
        const float t = (float) i / (float) n;
        const float u = 1.0f - t;
        const auto p = base * (u * u) + ctrl * (2.0f * u * t) + tip * (t * t);
        auto d = (ctrl - base) * (2.0f * u) + (tip - ctrl) * (2.0f * t);
        d = d / jmax (1.0e-6f, d.getDistanceFromOrigin());
        const Point<float> nrm (-d.y, d.x);
        // Half the local width, since it is laid off on both sides of the centre line; it goes
        // from w0 at the base to w1 at the tip.
        const float w = 0.5f * (w0 + (w1 - w0) * t);
        left.push_back (p + nrm * w);
        right.push_back (p - nrm * w);
    }
    Path path;
    path.startNewSubPath (left.front());
    for (size_t i = 1; i < left.size(); ++i)
        path.lineTo (left[i]);
    // Walks back from tip to base so that the outline does not cross itself. The test comes before
    // the decrement, so index 0 is still used and the unsigned counter never serves as an index
    // after wrapping.
    for (size_t i = right.size(); i-- > 0;)
        path.lineTo (right[i]);
    path.closeSubPath();
    return path;
}

// One eye (left, unmirrored), without its highlights, supersampled.
Image drawEye (bool half, bool red)
{
    const EyeShape e (half);
    const Path opening = e.opening();
    const Colour skin (232, 226, 226);

    Image canvas (Image::ARGB, eyeW * ss, eyeH * ss, true);
    // g works in supersampled pixels, while the callbacks given to softLayer draw in units. The
    // layers are put from back to front, so their order decides what covers what.
    Graphics g (canvas);

    // Halo: pale skin that fades out well inside the half, so that the two
    // halves can part without showing an edge.
    {
        Image halo (Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        Image::BitmapData data (halo, Image::BitmapData::writeOnly);
        for (int py = 0; py < halo.getHeight(); ++py)
            for (int px = 0; px < halo.getWidth(); ++px)
            {
                const float x = ((float) px + 0.5f) / (float) ss, y = ((float) py + 0.5f) / (float) ss;
                // The fade reaches zero on an oval from x = 26 to 310 and y = 8 to 204, which lies
                // inside the 320 x 230 half. Larger radii could leave a visible edge.
                const float dx = (x - 168.0f) / 142.0f;
                const float dy = (y - 108.0f) / (y < 108.0f ? 100.0f : 96.0f);
                const float d = std::sqrt (dx * dx + dy * dy);
                const float a = 0.78f * std::pow (1.0f - smoothStep (0.25f, 1.0f, d), 1.6f);
                reinterpret_cast<PixelARGB*> (data.getPixelPointer (px, py))->set (skin.withAlpha (a).getPixelARGB());
            }
        put (g, halo);
    }

    // Socket shading round the opening, the lid crease and the fold under the eye.
    put (g, softLayer (eyeW, eyeH, 14.0f, [&] (Graphics& l) {
             l.setColour (Colour (70, 48, 52));
             // The stroke carries the shading 17 units past the opening, before the blur. The part
             // inside is painted over by the eyeball.
             l.fillPath (opening);
             l.strokePath (opening, stroke (34.0f));
         }),
         0.30f);

    put (g, softLayer (eyeW, eyeH, 6.0f, [&] (Graphics& l) {
             // The lid between crease and margin catches a little more light.
             Path lid = pathOf (e.crease);
             // The crease ends near the inner corner, so the outline goes on along the upper lid
             // backwards, with its control points swapped, and closes at the outer corner.
             lid.lineTo (e.upper.p3);
             lid.cubicTo (e.upper.p2, e.upper.p1, e.upper.p0);
             lid.closeSubPath();
             l.setColour (Colours::white);
             l.fillPath (lid);
         }),
         0.12f);

    put (g, softLayer (eyeW, eyeH, 3.5f, [&] (Graphics& l) {
             l.setColour (Colour (92, 62, 64));
             l.strokePath (pathOf (e.crease), stroke (3.0f));
         }),
         0.40f);

    put (g, softLayer (eyeW, eyeH, 4.0f, [&] (Graphics& l) {
             l.setColour (Colour (110, 80, 82));
             l.strokePath (pathOf (e.lowerCrease), stroke (2.5f));
         }),
         0.28f);

    // Inside the opening: the eyeball.
    {
        // The saved state drops the clip at the end of the block; lid margins and lashes have to
        // reach outside the opening.
        Graphics::ScopedSaveState save (g);
        Path clip (opening);
        // g has no scaling transform, so the clip path must be brought to canvas pixels by hand.
        clip.applyTransform (AffineTransform::scale ((float) ss));
        g.reduceClipRegion (clip);

        const auto c = e.irisCentre * (float) ss;
        // A radial gradient centred on the iris that darkens outwards over 118 units, which makes
        // the eyeball look round.
        g.setGradientFill (ColourGradient (Colour (246, 245, 248), c.x, c.y,
                                           Colour (182, 176, 188), c.x + 118.0f * ss, c.y, true));
        g.fillAll();

        put (g, softLayer (eyeW, eyeH, 9.0f, [&] (Graphics& l) {
                 l.setColour (Colour (222, 160, 165));
                 // Pink tint in both corners. The ellipses are centred 3 and 8 units inside the
                 // corner points, and the clip cuts off what spills over.
                 l.fillEllipse (e.outer.x - 12.0f, e.outer.y - 12.0f, 30.0f, 24.0f);
                 l.fillEllipse (e.inner.x - 26.0f, e.inner.y - 14.0f, 36.0f, 28.0f);
             }),
             red ? 0.75f : 0.55f);

        // Goes above the white and its tint but below the lid shadows, so that these also darken
        // the iris.
        put (g, irisLayer (e, red));

        // The upper lid shades the top of the eyeball, the lower lid a little.
        put (g, softLayer (eyeW, eyeH, 6.0f, [&] (Graphics& l) {
                 l.setColour (Colour (20, 10, 14));
                 // The stroke is centred on the lid line, so only its lower 10 units, softened by
                 // the blur, fall inside the clip.
                 l.strokePath (pathOf (e.upper), stroke (20.0f));
             }),
             0.55f);
        put (g, softLayer (eyeW, eyeH, 3.0f, [&] (Graphics& l) {
                 l.setColour (Colour (60, 30, 34));
                 l.strokePath (pathOf (e.lower), stroke (7.0f));
             }),
             0.25f);

        // Caruncle at the inner corner.
        put (g, softLayer (eyeW, eyeH, 2.0f, [&] (Graphics& l) {
                 l.setColour (Colour (196, 124, 128));
                 l.fillEllipse (e.inner.x - 17.0f, e.inner.y - 6.5f, 17.0f, 12.0f);
             }),
             0.9f);

        // Wet rim above the lower lid.
        put (g, softLayer (eyeW, eyeH, 0.6f, [&] (Graphics& l) {
                 l.setColour (Colours::white);
                 // Raised by 2 units so that the margin line painted later does not hide it.
                 // Around the middle of the lid the rim spans about 1.4 to 2.6 units above the
                 // curve, and the margin reaches up 1.1.
                 l.strokePath (pathOf (e.lower.shifted (0.0f, -2.0f)), stroke (1.2f));
             }),
             0.45f);
    }

    // Lid margins.
    put (g, softLayer (eyeW, eyeH, 2.5f, [&] (Graphics& l) {
             l.setColour (Colour (24, 16, 18));
             l.strokePath (pathOf (e.upper), stroke (8.0f));
         }),
         0.40f);
    put (g, softLayer (eyeW, eyeH, 0.4f, [&] (Graphics& l) {
             l.setColour (Colour (28, 20, 22));
             // Drawn after the clip is gone, so the line straddles the border of the opening and
             // covers its hard edge.
             l.strokePath (pathOf (e.upper), stroke (4.0f));
             l.setColour (Colour (150, 104, 106));
             l.strokePath (pathOf (e.lower), stroke (2.2f));
         }),
         0.95f);

    // Lashes: long and curled on the upper lid, longest towards the outer
    // corner; short and sparse on the lower lid.
    put (g, softLayer (eyeW, eyeH, 0.35f, [&] (Graphics& l) {
             // Fixed seeds make each run draw the same lashes. Each upper lash takes five numbers
             // in a set order, so an added or removed nextFloat call changes the lashes after it.
             Random rng (half ? 77 : 76);
             constexpr int upperCount = 48;
             for (int i = 0; i < upperCount; ++i)
             {
                 // Each lash gets its own slot along the lid and is shifted by up to 0.8 of it, so
                 // the spacing is uneven but the order holds. For i = 0, t lies between 0.05 and
                 // 0.065.
                 const float t = 0.05f + 0.90f * ((float) i + 0.8f * rng.nextFloat()) / (float) upperCount;
                 const auto base = e.upper.at (t);
                 const auto tan = e.upper.tangent (t);
                 // The upper lid runs left to right, so a tangent of (1, 0) gives (0, -1), which
                 // is up because y grows downwards.
                 const Point<float> up (tan.y, -tan.x);
                 // Lashes fan out towards the outer corner and stand up in the middle.
                 const float angle = -0.35f + 1.15f * (1.0f - t) + 0.22f * (rng.nextFloat() - 0.5f);
                 // A positive angle leans towards the outer corner. Without the random part it is
                 // about 0.74 at t = 0.05, zero near t = 0.7 and about -0.29 at t = 0.95, where
                 // lashes lean towards the nose.
                 auto dir = up * std::cos (angle) - tan * std::sin (angle);
                 if (half)
                 {
                     // Over a lowered lid they point forward, so they look shorter and flatter.
                     const auto bent = up * (0.3f * std::cos (angle)) - tan * (0.9f * std::sin (angle) + 0.1f) + Point<float> (0.0f, 0.75f);
                     // Scales to unit length, except that vectors shorter than 0.2 stay short
                     // instead of being blown up. For t = 0.5, a level tangent and no random part,
                     // bent is about (-0.30, 0.46) and dir (-0.55, 0.84): outwards and down.
                     dir = bent / jmax (0.2f, bent.getDistanceFromOrigin());
                 }
                 // In the middle of the lid, (7 + 12) * 1.025 times 0.75 to 1.25 gives 14.6 to
                 // 24.3 units, and 0.6 of that when half closed. The second factor favours the
                 // outer side.
                 const float length = (7.0f + 12.0f * std::pow (std::sin (MathConstants<float>::pi * t), 0.7f))
                                      * (1.25f - 0.45f * t) * (0.75f + 0.5f * rng.nextFloat()) * (half ? 0.6f : 1.0f);
                 // Pulls the tip towards the outer corner and upwards: for an open lash of 20
                 // units by 2.4 and 6.4.
                 const auto curl = Point<float> (-tan.x, -tan.y) * (0.12f * length)
                                   + Point<float> (0.0f, -(half ? 0.1f : 0.32f) * length);
                 l.setColour (Colour (22, 16, 18).withAlpha (0.75f + 0.25f * rng.nextFloat()));
                 l.fillPath (lash (base, dir, curl, length, 1.35f + 0.4f * rng.nextFloat(), 0.15f));
             }

             constexpr int lowerCount = 26;
             l.setColour (Colour (60, 44, 48).withAlpha (0.55f));
             for (int i = 0; i < lowerCount; ++i)
             {
                 const float t = 0.10f + 0.80f * ((float) i + 0.7f * rng.nextFloat()) / (float) lowerCount;
                 const auto base = e.lower.at (t);
                 const auto tan = e.lower.tangent (t);
                 // The same formula as for the upper lid, but this curve runs right to left, so it
                 // points down.
                 const Point<float> down (tan.y, -tan.x);
                 const float angle = 0.25f + 0.5f * t;
                 // Here the tangent already points to the outer corner, so it is added, where the
                 // upper lashes subtract it.
                 const auto dir = down * std::cos (angle) + tan * std::sin (angle);
                 const float length = (3.0f + 4.0f * std::sin (MathConstants<float>::pi * t)) * (0.8f + 0.4f * rng.nextFloat());
                 // The base is moved 1 unit down, close to the outer edge of the 2.2 unit wide
                 // margin line.
                 l.fillPath (lash (base + down * 1.0f, dir, { 0.0f, 0.0f }, length, 0.9f, 0.2f));
             }
         }));

    return canvas;
}

// The specular highlights, the same way up on both eyes (light from the
// upper left), drawn inside the eye opening.
void addHighlights (Image& eye, const EyeShape& e, bool mirror)
{
    // x becomes 320 - x, which moves the iris's centre from 170 to 150. Only the opening and the
    // centre are flipped; the offsets of the spots are not, so the light stays on the upper left.
    const auto flip = mirror ? AffineTransform::scale (-1.0f, 1.0f).translated ((float) eyeW, 0.0f) : AffineTransform();
    Path opening = e.opening();
    opening.applyTransform (flip);
    auto c = e.irisCentre.transformedBy (flip);

    const Image spots = softLayer (eyeW, eyeH, 0.7f, [&] (Graphics& l) {
        // Keeps the spots off the lids. On the half-closed eye the lid, near y = 107, hides most
        // of the main spot centred at y = 102. The path is in units here because l carries the
        // scale.
        l.reduceClipRegion (opening);
        l.setColour (Colours::white.withAlpha (0.95f));
        Path main;
        // Built around the origin so that the rotation turns it about its own centre before it is
        // moved into place.
        main.addEllipse (-7.5f, -5.5f, 15.0f, 11.0f);
        l.fillPath (main, AffineTransform::rotation (-0.5f).translated (c.x - 12.0f, c.y - 10.0f));
        l.setColour (Colours::white.withAlpha (0.55f));
        l.fillEllipse (c.x + 10.0f, c.y + 8.0f, 5.0f, 5.0f);
    });
    const Image sheen = softLayer (eyeW, eyeH, 3.0f, [&] (Graphics& l) {
        // A faint glassy crescent on the lower right of the cornea.
        l.reduceClipRegion (opening);
        Path arc;
        // JUCE measures arc angles clockwise from twelve o'clock, so 1.9 to 2.9 radians is about
        // 109 to 166 degrees, the lower right.
        arc.addCentredArc (c.x, c.y, e.irisRadius - 6.0f, e.irisRadius - 6.0f, 0.0f, 1.9f, 2.9f, true);
        l.setColour (Colours::white);
        l.strokePath (arc, stroke (4.0f));
    });

    Graphics g (eye);
    put (g, sheen, 0.22f);
    put (g, spots);
}

Image eyesImage (bool half, bool red)
{
    const EyeShape shape (half);
    Image left = drawEye (half, red);
    // Must come before the highlights are added, or the right eye would get them mirrored as well.
    Image right = mirrored (left);
    addHighlights (left, shape, false);
    addHighlights (right, shape, true);

    // The pair is joined at the supersampled size and shrunk once. The block below ends the
    // drawing before downsample reads the pixels.
    Image pair (Image::ARGB, 2 * eyeW * ss, eyeH * ss, true);
    {
        Graphics g (pair);
        g.drawImageAt (left, 0, 0);
        g.drawImageAt (right, eyeW * ss, 0);
    }
    return downsample (pair);
}

// ------------------------------------------------------------------ logo

constexpr int logoW = 963, logoH = 232;

Path letterQ()
{
    // A wide stadium ring with a slanted tail through its lower right.
    Path centreLine;
    // The inset of 17 is half the stroke width, so the ring's outer edge falls back on the full
    // box, x 8 to 432 and y 8 to 158.
    centreLine.addRoundedRectangle (Rectangle<float> (8.0f, 8.0f, 424.0f, 150.0f).reduced (17.0f), 58.0f);
    Path q;
    PathStrokeType (34.0f).createStrokedPath (q, centreLine);

    Path tail;
    tail.startNewSubPath (318.0f, 108.0f);
    tail.lineTo (362.0f, 108.0f);
    tail.lineTo (448.0f, 166.0f);
    tail.lineTo (404.0f, 166.0f);
    tail.closeSubPath();
    q.addPath (tail.createPathWithRoundedCorners (3.0f));
    // The tail overlaps the ring. With the even-odd rule the shared area would turn into a hole.
    q.setUsingNonZeroWinding (true);
    return q;
}

Path letterZ()
{
    // The letter shares the ring's top and bottom so that both stand on one line. diag is the
    // diagonal's width measured along the bars: its edges run from (916, 40) to (594, 126) and
    // from (476, 126) to (798, 40).
    const float x0 = 476.0f, x1 = 916.0f, top = 8.0f, bottom = 158.0f, bar = 32.0f, diag = 118.0f;
    Path z;
    z.startNewSubPath (x0, top);
    z.lineTo (x1, top);
    z.lineTo (x1, top + bar);
    z.lineTo (x0 + diag, bottom - bar);
    z.lineTo (x1, bottom - bar);
    z.lineTo (x1, bottom);
    z.lineTo (x0, bottom);
    z.lineTo (x0, bottom - bar);
    z.lineTo (x1 - diag, top + bar);
    z.lineTo (x0, top + bar);
    z.closeSubPath();
    return z.createPathWithRoundedCorners (4.0f);
}

Path taglinePath()
{
    // Slanted by hand, so it is italic whatever faces the machine has.
    const String text ("laboratorio audio");
    const Rectangle<float> target (10.0f, 176.0f, 906.0f, 48.0f);
    // The size hardly matters, as the outline is scaled to the target's height later; only its
    // proportions count.
    const Font font = plainFont (60.0f);

    auto shape = [&] (float kerning) {
        GlyphArrangement ga;
        ga.addLineOfText (font.withExtraKerningFactor (kerning), text, 0.0f, 0.0f);
        Path p;
        ga.createPath (p);
        // Glyphs stand above the baseline at negative y, so the negative shear leans them right: a
        // point 50 units up moves by 11.
        p.applyTransform (AffineTransform::shear (-0.22f, 0.0f));
        return p;
    };

    // Spread the letters so the line is as wide as the word mark at the
    // given height (the width grows linearly with the kerning).
    auto widthAtHeight = [&] (float kerning) {
        const auto b = shape (kerning).getBounds();
        return b.getWidth() * target.getHeight() / b.getHeight();
    };
    const float w0 = widthAtHeight (0.0f), w1 = widthAtHeight (0.5f);
    // Solves the straight line through the two measured widths for the target's width. If they
    // were 500 and 1300, the result would be 0.5 * 406 / 800 = 0.25. The limits stop the letters
    // from being pushed together or spread without bound, so the line may then miss the target's
    // width.
    const float kerning = jlimit (0.0f, 1.0f, 0.5f * (target.getWidth() - w0) / (w1 - w0));

    Path p = shape (kerning);
    const auto b = p.getBounds();
    const float scale = target.getHeight() / b.getHeight();
    // The order counts: the corner goes to the origin first, so that scaling does not shift it,
    // and only then to the target.
    p.applyTransform (AffineTransform::translation (-b.getX(), -b.getY()).scaled (scale).translated (target.getX(), target.getY()));
    return p;
}

Image logoImage()
{
    const auto toPixels = AffineTransform::scale ((float) ss);
    Path q = letterQ(), z = letterZ(), tag = taglinePath();

    Image canvas (Image::ARGB, logoW * ss, logoH * ss, true);
    Graphics g (canvas);

    // A soft drop shadow keeps the lettering readable on any dark ground.
    put (g, softLayer (logoW, logoH, 4.0f, [&] (Graphics& l) {
             l.setColour (Colours::black);
             const auto down = AffineTransform::translation (0.0f, 4.0f);
             l.fillPath (q, down);
             l.fillPath (z, down);
             l.fillPath (tag, down);
         }),
         0.55f);

    auto fill = [&] (const Path& p, Colour topColour, Colour bottomColour) {
        Path px (p);
        px.applyTransform (toPixels);
        const auto b = px.getBounds();
        // The gradient spans each shape's own bounds, so the flat tagline shows the same full
        // range from top to bottom as the tall letters.
        g.setGradientFill (ColourGradient (topColour, 0.0f, b.getY(), bottomColour, 0.0f, b.getBottom(), false));
        g.fillPath (px);
    };
    fill (q, Colour (255, 255, 255), Colour (206, 214, 228));
    fill (z, Colour (255, 92, 88), Colour (206, 26, 32));
    fill (tag, Colour (226, 230, 238), Colour (190, 196, 208));

    return downsample (canvas);
}

// ------------------------------------------------------------------ output

bool writePng (const Image& img, const File& file)
{
    // FileOutputStream appends to an existing file, so the old picture has to go first.
    file.deleteFile();
    FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    PNGImageFormat png;
    return png.writeImageToStream (img, out);
}

// The picture on the window's background at 100 % and 200 %, for looking at.
bool writePreview (const Image& img, const File& folder, const String& name)
{
    bool ok = true;
    for (int zoom : { 1, 2 })
    {
        const int pad = 12 * zoom;
        // Not cleared on creation, since the fill below covers each pixel. At 200 % an eye picture
        // gives 1280 + 48 by 460 + 48.
        Image view (Image::RGB, img.getWidth() * zoom + 2 * pad, img.getHeight() * zoom + 2 * pad, false);
        Graphics g (view);
        g.fillAll (Colour (0xff000000));
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        g.drawImage (img, Rectangle<float> ((float) pad, (float) pad, (float) (img.getWidth() * zoom),
                                            (float) (img.getHeight() * zoom)));
        // The write stands before && ok so that it still runs after an earlier failure.
        ok = writePng (view, folder.getChildFile (name + "_" + String (zoom * 100) + ".png")) && ok;
    }
    return ok;
}

// How the window shows a picture: the logo 42 px high on the panel's
// background, the eyes half-closed with the open ones blended over them.
bool writeInPlacePreview (const Image& logo, const Image& half, const Image& open, const File& folder)
{
    bool ok = true;
    for (int zoom : { 1, 2 })
    {
        const float z = (float) zoom;
        Image view (Image::RGB, 880 * zoom, 560 * zoom, false);
        Graphics g (view);
        // The gradient ends at 660 while the view is 560 high, so the bottom edge shows a colour
        // about 85 % of the way.
        g.setGradientFill (ColourGradient (Colour (0xff1a1c21), 0.0f, 0.0f, Colour (0xff101114), 0.0f, 660.0f * z, false));
        g.fillAll();
        g.setImageResamplingQuality (Graphics::highResamplingQuality);
        const float lw = 42.0f * (float) logo.getWidth() / (float) logo.getHeight();
        g.drawImage (logo, Rectangle<float> (20.0f * z, 16.0f * z, lw * z, 42.0f * z), RectanglePlacement::centred);

        // The eyes panel at width 100 % and at 50 % (open blended at half opacity).
        for (int i = 0; i < 2; ++i)
        {
            const float lo = i == 0 ? 1.0f : 0.5f;
            const Rectangle<float> area (20.0f * z, (70.0f + 240.0f * (float) i) * z, 840.0f * z, 230.0f * z);
            Graphics::ScopedSaveState save (g);
            // The pictures reach down to 4 + 471 = 475 in a panel 460 high, so the overhang must
            // be cut off.
            g.reduceClipRegion (area.toNearestInt());
            g.fillAll (Colours::black);
            // Lets the drawing below use a panel of 1632 x 460 units, mapped to 840 x 230 at 100
            // %. The two halves meet at x = 816, its centre.
            g.addTransform (AffineTransform::scale (area.getWidth() / 1632.0f, area.getHeight() / 460.0f)
                                .translated (area.getX(), area.getY()));
            // The half-closed eyes go first at full opacity, then the open ones at lo; at 1.0 the
            // upper picture dominates and at 0.5 both show.
            for (const auto& [img, opacity] : { std::pair<const Image*, float> { &half, 1.0f }, { &open, lo } })
            {
                g.setOpacity (opacity);
                // The first four numbers are the destination, the last four the source, which must
                // match the eyeW x eyeH layout of the pictures.
                g.drawImage (*img, 160, 4, 656, 471, 0, 0, 320, 230);
                g.drawImage (*img, 816, 4, 656, 471, 320, 0, 320, 230);
            }
            g.setOpacity (1.0f);
        }
        ok = writePng (view, folder.getChildFile ("in_place_" + String (zoom * 100) + ".png")) && ok;
    }
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    // Used when no folder is given. Relative arguments are resolved against the working directory,
    // and a later argument replaces an earlier one.
    File outFolder (QZ_RESOURCES_DIR);
    File previewFolder;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = String (CharPointer_UTF8 (argv[i]));
        if (arg == "--preview" && i + 1 < argc)
            previewFolder = File::getCurrentWorkingDirectory().getChildFile (String (CharPointer_UTF8 (argv[++i])));
        else
            outFolder = File::getCurrentWorkingDirectory().getChildFile (arg);
    }

    // An empty File means that no preview was asked for. A folder that already exists counts as
    // success.
    if (! outFolder.createDirectory() || (previewFolder != File() && ! previewFolder.createDirectory()))
    {
        std::cerr << "cannot create the output folder\n";
        return 1;
    }

    struct Item
    {
        const char* file;
        std::function<Image()> draw;
    };
    // The names serve as file names and as keys into drawn. The in-place preview looks three of
    // them up, and a renamed one would silently yield a null image there.
    const Item items[] = {
        { "studio_logo", [] { return logoImage(); } },
        { "eyes_open", [] { return eyesImage (false, false); } },
        { "eyes_half", [] { return eyesImage (true, false); } },
        { "eyes_open_red", [] { return eyesImage (false, true); } },
        { "eyes_half_red", [] { return eyesImage (true, true); } },
    };

    bool ok = true;
    std::map<String, Image> drawn;
    for (const auto& item : items)
    {
        const Image img = item.draw();
        // JUCE images share their pixels by reference count, so keeping them for the in-place
        // preview copies no picture data.
        drawn[item.file] = img;
        const File file = outFolder.getChildFile (String (item.file) + ".png");
        const bool written = writePng (img, file);
        std::cout << file.getFullPathName() << ": " << img.getWidth() << " x " << img.getHeight()
                  << (written ? "" : "  FAILED") << "\n";
        // A failed file does not stop the others; it only turns the exit code into 1.
        ok = ok && written;
        if (previewFolder != File())
            ok = writePreview (img, previewFolder, item.file) && ok;
    }
    if (previewFolder != File())
        ok = writeInPlacePreview (drawn["studio_logo"], drawn["eyes_half"], drawn["eyes_open"], previewFolder) && ok;
    return ok ? 0 : 1;
}
