#include <gtest/gtest.h>

#include "editor/EyesMath.h"
#include "editor/EyesPanel.h"
#include "editor/Palette.h"
#include "editor/EditorRender.h"

#include <memory>

namespace
{
// Test artwork: each image an opaque block of one colour in each half, so a
// probe tells which layer shows, at which opacity, and where the halves went.
const juce::Colour halfInk (0xff20a020u), openInk (0xffe0e0e0u), halfRedInk (0xffa02080u), openRedInk (0xfff0c040u);

juce::Image block (juce::Colour ink)
{
    juce::Image image (juce::Image::ARGB, 640, 230, true);
    juce::Graphics g (image);
    g.setColour (ink);
    g.fillRect (40, 20, 240, 190);  // left eye: source x 40 ... 280
    g.fillRect (360, 20, 240, 190); // right eye: source x 360 ... 600
    return image;
}

struct EyesFixture : ::testing::Test
{
    std::unique_ptr<EyesPanel> eyes = std::make_unique<EyesPanel> (
        EyeArt { block (halfInk), block (openInk), block (halfRedInk), block (openRedInk) });
    EyesState state;

    void SetUp() override
    {
        eyes->setSize (840, 230);
        state.clock = 1.3f;
    }

    // A panel without artwork: invalid images are skipped.
    void dropImages()
    {
        eyes = std::make_unique<EyesPanel> (EyeArt {});
        eyes->setSize (840, 230);
    }

    // The panel is kept from shot to shot, so a picture it kept from an
    // earlier state would show here.
    juce::Image shot()
    {
        eyes->setState (state);
        return qztest::render (*eyes);
    }

    // A canvas point (1632 x 460 units) in component pixels.
    static juce::Colour at (const juce::Image& image, float cx, float cy)
    {
        return image.getPixelAt ((int) (cx * 840.0f / 1632.0f), (int) (cy * 230.0f / 460.0f));
    }
};

// Pixels whose channels differ by at most tol between two images.
int countWithin (const juce::Image& a, const juce::Image& b, int tol)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            if (qztest::channelDistance (p, q) <= tol && std::abs ((int) p.getAlpha() - (int) q.getAlpha()) <= tol)
                ++n;
        }
    return n;
}

int countSame (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) == b.getPixelAt (x, y))
                ++n;
    return n;
}

// Canvas probes. Source row 115 lands at canvas y 4 + 115 x 471 / 230.
constexpr float probeY = 4.0f + 115.0f * 471.0f / 230.0f;
constexpr float leftInner = 488.0f; // inside the left block at every width
constexpr float leftOuter = 200.0f; // inside it only when the eyes move out
constexpr float rightOuter = 1400.0f;
} // namespace

TEST_F (EyesFixture, LayersPerWidthAndRedLevel)
{
    struct Row
    {
        float width, red;
        juce::Colour inner;
        bool movedOut;
    };
    const Row rows[] = {
        { 1.0f, 0.0f, openInk, false },                                  // start state: fully open
        { 0.0f, 0.0f, halfInk, false },                                  // mono: half closed only
        { 0.5f, 0.0f, halfInk.interpolatedWith (openInk, 0.5f), false }, // open layer at half opacity
        { 3.0f, 0.0f, openInk, true },
        { 9.0f, 0.0f, openInk, true },  // beyond 3 nothing changes
        { 1.0f, 0.5f, openInk, false }, // exactly one half: still blue
        { 1.0f, 0.51f, openRedInk, false },
        { 0.0f, 0.8f, halfRedInk, false },
        { 0.5f, 1.0f, halfRedInk.interpolatedWith (openRedInk, 0.5f), false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.width) + " / " + juce::String (r.red));
        state.widthLevel = r.width;
        state.redLevel = r.red;
        const auto image = shot();

        EXPECT_LE (qztest::channelDistance (at (image, leftInner, probeY), r.inner), 2);
        const auto outerL = at (image, leftOuter, probeY);
        const auto outerR = at (image, rightOuter, probeY);
        EXPECT_EQ (qztest::channelDistance (outerL, r.inner) <= 2, r.movedOut);
        EXPECT_EQ (qztest::channelDistance (outerR, r.inner) <= 2, r.movedOut);
    }
}

TEST_F (EyesFixture, HalvesMeetAtTheCentreAtRest)
{
    // Source x 600 of the right half (its block's right edge) lands at
    // 816 + 280 x 656 / 320 = 1390 at rest; at width 3 the half moves 110 out.
    struct Row
    {
        float width;
        float edge;
    };
    for (const Row r : { Row { 1.0f, 1390.0f }, Row { 3.0f, 1500.0f } })
    {
        SCOPED_TRACE (r.width);
        state.widthLevel = r.width;
        const auto image = shot();
        EXPECT_LE (qztest::channelDistance (at (image, r.edge - 6.0f, probeY), openInk), 2);
        EXPECT_GT (qztest::channelDistance (at (image, r.edge + 6.0f, probeY), openInk), 40);
    }
}

TEST_F (EyesFixture, LinesAndGlowTurnRed)
{
    dropImages(); // invalid images are skipped; lines and glow remain
    const auto glowArea = juce::Rectangle<int> (700, 150, 230, 160).transformedBy (juce::AffineTransform::scale (840.0f / 1632.0f, 230.0f / 460.0f));
    const auto lineArea = juce::Rectangle<int> (10, 20, 280, 190); // far from the glow

    struct Row
    {
        float red;
        bool glowRed;
        bool linesRed;
    };
    const Row rows[] = { { 0.0f, false, false }, { 0.3f, false, false }, { 0.5f, false, true }, { 0.51f, true, true }, { 1.0f, true, true } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.red);
        state.redLevel = r.red;
        const auto image = shot();
        const int reddish = qztest::countWhere (image, glowArea, [] (juce::Colour c) { return c.getRed() > c.getBlue() + 3; });
        const int bluish = qztest::countWhere (image, glowArea, [] (juce::Colour c) { return c.getBlue() > c.getRed() + 3; });
        EXPECT_EQ (reddish > bluish, r.glowRed);

        const int redLines = qztest::countWhere (image, lineArea, [] (juce::Colour c) { return c.getRed() > c.getBlue() + 8; });
        const int blueLines = qztest::countWhere (image, lineArea, [] (juce::Colour c) { return c.getBlue() > c.getRed() + 8; });
        EXPECT_EQ (redLines > blueLines, r.linesRed);
        EXPECT_GT (redLines + blueLines, 100);
    }
}

TEST_F (EyesFixture, BannerBlinksWithTheTick)
{
    dropImages();
    const auto strip = ibdisp::bannerRect (840.0f, 230.0f).toNearestInt();
    for (int tick = 0; tick < 30; ++tick)
    {
        SCOPED_TRACE (tick);
        state.tick = tick;
        state.alert = true;
        const int withAlert = qztest::countNear (shot(), strip, ibcol::red, 40);
        state.alert = false;
        const int without = qztest::countNear (shot(), strip, ibcol::red, 40);
        EXPECT_EQ (without, 0);
        EXPECT_EQ (withAlert > 20, tick <= 17);
    }
}

TEST_F (EyesFixture, ClipAndShortPanel)
{
    const auto image = shot();
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // outside the rounded corner
    EXPECT_EQ (image.getPixelAt (839, 229).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (12, 3).getAlpha(), 255); // inside: black or lines, opaque

    // Below 30 px the banner takes the whole height.
    dropImages();
    eyes->setSize (840, 20);
    state.alert = true;
    state.tick = 0;
    EXPECT_GT (qztest::countNear (shot(), { 0, 0, 840, 20 }, ibcol::red, 40), 20);
}

TEST (EyesPanelArt, SnapshotsWithTheShippedImages)
{
    EyesPanel eyes;
    eyes.setSize (840, 230);
    EyesState s;
    struct Row
    {
        const char* name;
        float width, red;
        bool alert;
    };
    const Row rows[] = { { "rest", 1.0f, 0.0f, false }, { "mono", 0.0f, 0.0f, false }, { "half", 0.5f, 0.0f, false }, { "wide", 3.0f, 0.0f, false }, { "alert", 2.0f, 1.0f, true } };
    for (const auto& r : rows)
    {
        s.widthLevel = r.width;
        s.redLevel = r.red;
        s.alert = r.alert;
        s.clock = 2.0f;
        eyes.setState (s);
        EXPECT_TRUE (qztest::savePng (qztest::render (eyes), juce::String ("eyes_") + r.name));
    }
}

TEST (EyesPanelArt, KeptPicturesPaintLikeAFreshPanel)
{
    // A panel keeps parts of its picture from one state to the next (the
    // flattened layers, the glow). Through a sweep that opens the eyes, moves
    // them apart, turns them red and back, each frame must be exactly what a
    // panel painting that state first would show.
    struct Row
    {
        float width, red;
    };
    const Row rows[] = { { 0.2f, 0.0f }, { 0.6f, 0.0f }, { 1.0f, 0.0f }, { 1.4f, 0.0f }, { 2.3f, 0.0f }, { 2.3f, 1.0f }, { 2.9f, 1.0f }, { 0.6f, 1.0f }, { 0.6f, 0.0f }, { 1.7f, 0.0f } };
    for (const float scale : { 1.0f, 2.0f })
    {
        EyesPanel kept;
        kept.setSize (840, 230);
        EyesState s;
        s.clock = 0.7f;
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (scale) + ": " + juce::String (r.width) + " / " + juce::String (r.red));
            s.widthLevel = r.width;
            s.redLevel = r.red;
            s.clock += 1.0f / 30.0f;
            kept.setState (s);
            EyesPanel fresh;
            fresh.setSize (840, 230);
            fresh.setState (s);
            const auto a = qztest::render (kept, scale), b = qztest::render (fresh, scale);
            EXPECT_EQ (countSame (a, b), a.getWidth() * a.getHeight());
        }
    }
}

TEST (EyesPanelArt, InkBandsLeaveThePictureAsItIs)
{
    // Drawing a half clipped to its ink bands must give the pixels of the
    // unclipped drawing, at any window scale and opacity. JUCE's resampler
    // steps its source position along each span, so where a span is cut
    // elsewhere a sharp edge of the artwork can land a level or two apart;
    // nothing more, and only at a few pixels.
    const auto art = EyeArt::embedded();
    const juce::Image images[] = { art.half, art.openRed, block (openInk) };
    struct Row
    {
        float scale;
        float opacity;
        float width;
    };
    const Row rows[] = { { 1.0f, 1.0f, 1.0f }, { 2.0f, 0.5f, 3.0f }, { 0.6f, 1.0f, 1.5f }, { 1.37f, 0.3f, 2.2f } };

    for (const auto& image : images)
    {
        ASSERT_TRUE (image.isValid());
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.scale) + " / " + juce::String (r.opacity));
            const auto shape = ibdisp::eyesShape (r.width);
            enum Clip
            {
                none,
                bands,
                outline
            };
            const auto paint = [&] (Clip clip) {
                juce::Image out (juce::Image::ARGB, juce::roundToInt (840 * r.scale) + 2, juce::roundToInt (230 * r.scale) + 2, true);
                juce::Graphics g (out);
                g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 800, 300, false));
                g.fillAll();
                g.addTransform (juce::AffineTransform::scale (r.scale).translated (0.5f, 0.25f));
                g.addTransform (juce::AffineTransform::scale (840.0f / 1632.0f, 230.0f / 460.0f));
                g.setOpacity (r.opacity);
                for (const auto& [srcX, dest] : { std::pair<int, juce::Rectangle<int>> { 0, ibdisp::leftEyeDest (shape) },
                                                  std::pair<int, juce::Rectangle<int>> { 320, ibdisp::rightEyeDest (shape) } })
                {
                    juce::Graphics::ScopedSaveState saved (g);
                    if (clip == bands)
                        g.reduceClipRegion (ibdisp::eyeInkBands (image, srcX, dest));
                    if (clip == outline)
                    {
                        juce::Path path;
                        ibdisp::eyeInkOutline (image, srcX, dest, path);
                        g.reduceClipRegion (path);
                    }
                    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), srcX, 0, 320, 230);
                }
                return out;
            };
            const auto plain = paint (none);
            for (const auto clip : { bands, outline })
            {
                SCOPED_TRACE (clip == bands ? "bands" : "outline");
                const auto clipped = paint (clip);
                EXPECT_LE (qztest::maxDifference (plain, clipped, plain.getBounds()), 2);
                const int differing = qztest::countWhere (plain, plain.getBounds(), [] (juce::Colour) { return true; })
                                      - countSame (plain, clipped);
                EXPECT_LT (differing, plain.getWidth() * plain.getHeight() / 100);
            }
        }
    }

    // Nothing to draw gives no bands.
    EXPECT_TRUE (ibdisp::eyeInkBands (juce::Image (juce::Image::ARGB, 640, 230, true), 0, { 0, 0, 656, 471 }).isEmpty());
    EXPECT_TRUE (ibdisp::eyeInkBands (juce::Image(), 0, { 0, 0, 656, 471 }).isEmpty());
    juce::Path outline;
    outline.addRectangle (0.0f, 0.0f, 5.0f, 5.0f);
    ibdisp::eyeInkOutline (juce::Image(), 0, { 0, 0, 656, 471 }, outline);
    EXPECT_TRUE (outline.isEmpty());
}

TEST (EyesPanelArt, FlattenedLayersDrawLikeTheTwoLayers)
{
    // The open layer flattened over the half-closed one and drawn once must
    // look like the two layers drawn one over the other: the blends round
    // differently, so a level here and there, a few more only at a few
    // sharp edges of the artwork.
    const auto art = EyeArt::embedded();
    struct Row
    {
        float scale;
        float opacity;
        float width;
    };
    const Row rows[] = { { 1.0f, 1.0f, 1.0f }, { 2.0f, 1.0f, 2.5f }, { 2.0f, 0.5f, 0.5f }, { 0.6f, 0.3f, 0.3f }, { 1.37f, 0.8f, 0.8f } };
    juce::Image scratch;
    for (const bool red : { false, true })
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.scale) + " / " + juce::String (r.opacity) + (red ? " red" : ""));
            const auto& base = red ? art.halfRed : art.half;
            const auto& open = red ? art.openRed : art.open;
            ASSERT_TRUE (ibdisp::flattenEyeLayers (base, open, r.opacity, scratch));

            const auto shape = ibdisp::eyesShape (r.width);
            const auto paint = [&] (const juce::Image* layers[], const float* opacities, int count) {
                juce::Image out (juce::Image::ARGB, juce::roundToInt (840 * r.scale), juce::roundToInt (230 * r.scale), true);
                juce::Graphics g (out);
                g.fillAll (juce::Colours::black);
                g.addTransform (juce::AffineTransform::scale (r.scale));
                g.addTransform (juce::AffineTransform::scale (840.0f / 1632.0f, 230.0f / 460.0f));
                for (int k = 0; k < count; ++k)
                {
                    g.setOpacity (opacities[k]);
                    for (const auto& [srcX, dest] : { std::pair<int, juce::Rectangle<int>> { 0, ibdisp::leftEyeDest (shape) },
                                                      std::pair<int, juce::Rectangle<int>> { 320, ibdisp::rightEyeDest (shape) } })
                        g.drawImage (*layers[k], dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), srcX, 0, 320, 230);
                }
                return out;
            };
            const juce::Image* two[] = { &base, &open };
            const float twoOpacities[] = { 1.0f, r.opacity };
            const juce::Image* one[] = { &scratch };
            const float oneOpacity[] = { 1.0f };
            const auto layered = paint (two, twoOpacities, 2);
            const auto flattened = paint (one, oneOpacity, 1);

            EXPECT_LE (qztest::maxDifference (layered, flattened, layered.getBounds()), 6);
            const int overOne = qztest::countWhere (layered, layered.getBounds(), [] (juce::Colour) { return true; })
                                - countWithin (layered, flattened, 1);
            EXPECT_LT (overOne, layered.getWidth() * layered.getHeight() / 100);
        }

    // The scratch storage is kept from one flattening to the next. Its pixels'
    // address, which both JUCE 7 and 8 give (getPixelData() changed type).
    const auto storage = [] (const juce::Image& image) { return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data; };
    const auto* pixels = storage (scratch);
    ASSERT_TRUE (ibdisp::flattenEyeLayers (art.half, art.open, 0.4f, scratch));
    EXPECT_EQ (storage (scratch), pixels);

    // Layers of different sizes are not flattened, and the scratch is left alone.
    EXPECT_FALSE (ibdisp::flattenEyeLayers (art.half, juce::Image (juce::Image::ARGB, 320, 230, true), 1.0f, scratch));
    EXPECT_FALSE (ibdisp::flattenEyeLayers (juce::Image(), art.open, 1.0f, scratch));
    EXPECT_EQ (storage (scratch), pixels);

    // An opaque base without alpha is copied in like any other.
    juce::Image rgb (juce::Image::RGB, 640, 230, false);
    rgb.clear (rgb.getBounds(), juce::Colour (0xff336699u));
    juce::Image flat;
    ASSERT_TRUE (ibdisp::flattenEyeLayers (rgb, block (openInk), 0.5f, flat));
    EXPECT_EQ (flat.getFormat(), juce::Image::ARGB);
    EXPECT_LE (qztest::channelDistance (flat.getPixelAt (5, 5), juce::Colour (0xff336699u)), 0);
    EXPECT_LE (qztest::channelDistance (flat.getPixelAt (100, 100), juce::Colour (0xff336699u).interpolatedWith (openInk, 0.5f)), 2);
}

TEST (EyesPanelArt, GlowDiscPaintsLikeItsSquare)
{
    // The glow is filled on a disc instead of its whole square: over any
    // picture, at every window scale and in both colours, the same pixels.
    for (const auto colour : { 0x1a78b4ffu, 0x40ff2828u })
        for (const float scale : { 0.6f, 1.0f, 1.37f, 2.0f })
        {
            SCOPED_TRACE (juce::String::toHexString ((int) colour) + " at " + juce::String (scale));
            const auto paint = [&] (bool disc) {
                juce::Image out (juce::Image::ARGB, juce::roundToInt (840 * scale), juce::roundToInt (230 * scale), true);
                juce::Graphics g (out);
                g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, 900, 250, false));
                g.fillAll();
                g.addTransform (juce::AffineTransform::scale (scale));
                g.addTransform (juce::AffineTransform::scale (840.0f / 1632.0f, 230.0f / 460.0f));
                g.setGradientFill (juce::ColourGradient (juce::Colour (colour), 816.0f, 230.0f, juce::Colours::transparentBlack,
                                                         816.0f + ibdisp::glowRadius, 230.0f, true));
                if (disc)
                    g.fillEllipse (ibdisp::glowDisc());
                else
                    g.fillRect (ibdisp::glowSquare());
                return out;
            };
            const auto square = paint (false);
            EXPECT_EQ (qztest::maxDifference (square, paint (true), square.getBounds()), 0);
        }
    EXPECT_EQ (ibdisp::glowSquare(), juce::Rectangle<float> (596.0f, 0.0f, 440.0f, 460.0f));
}

TEST (EyesPanelArt, WindowsShareTheDecodedImages)
{
    // Every window keeps pictures of its own at its own size, but the
    // artwork is decoded once: two sets of eyes show the same pixels.
    const auto storage = [] (const juce::Image& image) { return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data; };
    const auto one = EyeArt::embedded(), two = EyeArt::embedded();
    for (const auto& [a, b] : { std::pair<const juce::Image*, const juce::Image*> { &one.half, &two.half },
                                { &one.open, &two.open },
                                { &one.halfRed, &two.halfRed },
                                { &one.openRed, &two.openRed } })
    {
        ASSERT_TRUE (a->isValid());
        EXPECT_EQ (storage (*a), storage (*b));
    }
}
