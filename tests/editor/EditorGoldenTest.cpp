#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/EditorRender.h"
#include "editor/EyesMath.h"
#include "editor/ListenSelector.h"
#include "editor/MeterMath.h"
#include "editor/PanelLayout.h"
#include "render/WindowContext.h"
#include "support/WindowInState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// The window's picture against committed golden images: at rest, in alert
// and while limiting, at 100 % and 200 %, and the eyes alone at three widths.
// Painting may get faster; what it shows must not change beyond the
// anti-aliasing of edges. Run with QZ_UPDATE_GOLDEN=1 to write new images
// into the source tree (and look at them before committing).
namespace
{
juce::File goldenDir()
{
    return juce::File (QZ_SOURCE_DIR).getChildFile ("tests/editor/golden");
}

// The golden images hold neither the listen selector in the goniometer box's
// header nor the guard's trace along the bottom of the correlation history.
// The comparison skips exactly the rectangles of these that a state shows
// (canvas pixels, scaled with the window): the selector's segments always;
// its tag never, since these windows are heard in ST; the trace's band only
// with protection on, so that the other states prove the history unchanged.
// ListenSelectorTest and IBMeterTest test their own pictures.
std::vector<juce::Rectangle<float>> addedElements (bool protect)
{
    const auto selector = ibl::listenIn (ibl::gonioBox).toFloat();
    const auto local = selector.withZeroOrigin();
    const auto segments = ibdisp::listenSegment (local, 0).getUnion (ibdisp::listenSegment (local, ibdisp::listenModes - 1));
    std::vector<juce::Rectangle<float>> shown { segments + selector.getPosition() };
    if (protect)
    {
        const auto meter = ibl::meterIn (ibl::corrBox).toFloat();
        shown.push_back (ibdisp::meterLayout (meter.getWidth(), meter.getHeight()).guardBand() + meter.getPosition());
    }
    return shown;
}

// Where the window writes words (canvas pixels, scaled with the window): the
// title bar's subtitle, program and button, the banner, the boxes' headers,
// read-outs and status words, the meter's scale and the scope's letters.
std::vector<juce::Rectangle<float>> textAreas()
{
    std::vector<juce::Rectangle<float>> areas {
        { 223.0f, 46.0f, 360.0f, 14.0f }, // subtitle
        { 618.0f, 28.0f, 130.0f, 18.0f }, // program name
        { 790.0f, 28.0f, 60.0f, 18.0f },  // "SUONI"
        ibdisp::bannerRect ((float) ibl::eyesArea.getWidth(), (float) ibl::eyesArea.getHeight())
            + ibl::eyesArea.getPosition().toFloat(),
        { 575.0f, 322.0f, 80.0f, 30.0f },       // correlation read-out
        { 240.0f, 384.0f, 412.0f, 12.0f },      // meter scale
        { 610.0f, 407.0f, 36.0f, 10.0f },       // "storico"
        { 708.0f, 374.0f, 12.0f, 12.0f },       // scope's L
        { 764.0f, 358.0f, 16.0f, 12.0f },       // M
        { 814.0f, 374.0f, 12.0f, 12.0f },       // R
        { 20.0f, 482.0f, 200.0f, 20.0f },       // width read-out, LIMIT
        { 20.0f, 500.0f, 200.0f, 20.0f },       // "WIDTH"
        { 66.0f, 581.0f, 90.0f, 18.0f },        // alarm word
        ibl::resetButton.reduced (3).toFloat(), // "RESET"
        { 297.0f, 581.0f, 82.0f, 18.0f },       // protection word
        { 523.0f, 581.0f, 48.0f, 18.0f },       // bass word
        { 745.0f, 581.0f, 44.0f, 18.0f },       // output word
    };
    for (const auto& box : { ibl::widthBox, ibl::corrBox, ibl::gonioBox, ibl::alarmBox, ibl::protectBox, ibl::bassBox,
                             ibl::outputBox })
        areas.push_back (juce::Rectangle<int> (box.getX() + 8, box.getY() + 6, box.getWidth() - 16, 16).toFloat()); // header
    return areas;
}

// How far a picture may stray from its golden image: at most `share` of the
// pixels by more than `soft` levels in any channel, and none by more than
// `hard`.
struct Tolerance
{
    int soft;
    double share;
    int hard;
};

// Everywhere but the words, on every JUCE: the anti-aliasing of edges
// (measured: JUCE 7.0.5 worst 17 levels, 2 pixels past 16; JUCE 8.0.12
// worst 32, 0.18 % past 16, in the eyes).
constexpr Tolerance pictureTolerance { 16, 0.005, 64 };

// The words: the golden images are JUCE 7's, and JUCE 8 places and
// anti-aliases glyph edges its own way (measured: JUCE 7.0.5 worst 8 levels,
// none past 16; JUCE 8.0.12 worst 111, 2.2 % of the words' pixels past 16).
constexpr Tolerance textTolerance = JUCE_MAJOR_VERSION < 8 ? pictureTolerance : Tolerance { 16, 0.05, 128 };

struct Difference
{
    int compared = 0;
    int overSoft = 0;
    int worst = 0;
    juce::Point<int> worstAt;
    juce::Image map; // white where over the soft limit, red where over the hard one
};

// Compares the pixels outside `skipped` and, when `within` is given, inside it.
Difference compare (const juce::Image& actual, const juce::Image& golden,
                    const std::vector<juce::Rectangle<int>>& skipped = {},
                    const std::vector<juce::Rectangle<int>>* within = nullptr, int soft = pictureTolerance.soft,
                    int hard = pictureTolerance.hard)
{
    Difference d;
    d.map = juce::Image (juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (golden, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData m (d.map, juce::Image::BitmapData::writeOnly);
    const auto inAny = [] (const std::vector<juce::Rectangle<int>>& rects, int x, int y) { return std::any_of (rects.begin(), rects.end(), [&] (const auto& r) { return r.contains (x, y); }); };
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            if (inAny (skipped, x, y) || (within != nullptr && ! inAny (*within, x, y)))
                continue;
            ++d.compared;
            const auto p = a.getPixelColour (x, y), q = b.getPixelColour (x, y);
            const int diff = std::max (qztest::channelDistance (p, q), std::abs ((int) p.getAlpha() - (int) q.getAlpha()));
            if (diff > d.worst)
            {
                d.worst = diff;
                d.worstAt = { x, y };
            }
            if (diff > soft)
            {
                ++d.overSoft;
                m.setPixelColour (x, y, diff > hard ? juce::Colours::red : juce::Colours::white);
            }
        }
    return d;
}

// Whether d is within t; reports what is not.
bool expectWithin (const Difference& d, const Tolerance& t, const juce::String& what)
{
    const int allowed = (int) (t.share * d.compared);
    EXPECT_LE (d.worst, t.hard) << what << ": worst at " << d.worstAt.toString();
    EXPECT_LE (d.overSoft, allowed) << what << " (" << d.compared << " pixels compared)";
    return d.worst <= t.hard && d.overSoft <= allowed;
}

// The picture against its golden image: the words under their own
// tolerance, the rest under the picture's, the skipped rectangles not at all.
void expectMatchesGolden (const juce::Image& actual, const juce::String& name,
                          const std::vector<juce::Rectangle<int>>& skipped = {},
                          const std::vector<juce::Rectangle<int>>& words = {})
{
    const auto file = goldenDir().getChildFile (name + ".png");
    if (std::getenv ("QZ_UPDATE_GOLDEN") != nullptr)
    {
        goldenDir().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (actual, out));
        return;
    }

    const auto golden = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (golden.isValid()) << "no golden image " << file.getFullPathName();
    ASSERT_EQ (golden.getBounds(), actual.getBounds()) << name;
    const auto reference = golden.convertedToFormat (juce::Image::ARGB);

    auto outside = skipped;
    outside.insert (outside.end(), words.begin(), words.end());
    const auto picture = compare (actual, reference, outside);
    bool ok = expectWithin (picture, pictureTolerance, name);
    if (! words.empty())
    {
        const auto text = compare (actual, reference, skipped, &words, textTolerance.soft, textTolerance.hard);
        ok = expectWithin (text, textTolerance, name + ", words") && ok;
    }
    if (! ok)
    {
        EXPECT_TRUE (qztest::savePng (actual, "golden_" + name + "_actual"));
        EXPECT_TRUE (qztest::savePng (picture.map, "golden_" + name + "_difference"));
    }
}

struct NamedState
{
    const char* name;
    qztest::WindowState state;
};

const NamedState windowStates[] = {
    { "rest", { false, 1.0f, 1.0f, 0.62f, false } },
    { "alert", { false, 2.8f, 2.8f, -0.41f, false } },
    { "limiting", { true, 2.4f, 1.6f, 0.18f, true } },
};
} // namespace

// In both of the renderer's modes (JuceRendererAdapter.h), each from a fresh
// window so that no picture cached in one mode is shown in the other.
TEST (EditorGolden, WindowStatesAtBothScales)
{
    for (const bool adapted : qztest::rendererModes())
        for (const auto& s : windowStates)
        {
            const qztest::RendererMode mode (adapted);
            qztest::WindowInState w (s.state);
            for (const int percent : { 100, 200 })
            {
                SCOPED_TRACE (juce::String (s.name) + " at " + juce::String (percent) + " %, "
                              + qztest::rendererName (adapted));
                const int width = 880 * percent / 100;
                w.editor.setSize (width, width * 3 / 4);
                const auto scaled = [percent] (const std::vector<juce::Rectangle<float>>& canvas) {
                    std::vector<juce::Rectangle<int>> pixels;
                    for (const auto& r : canvas)
                        pixels.push_back ((r * (float) percent / 100.0f).getSmallestIntegerContainer());
                    return pixels;
                };
                // As the window paints it, through its own context, and as
                // JUCE's renderer paints it: the same pixels.
                juce::Image window (juce::Image::ARGB, w.editor.getWidth(), w.editor.getHeight(), true);
                qztest::paintAsPeer (w.editor, window, {}, window.getBounds());
                expectMatchesGolden (window, juce::String ("window_") + s.name + "_" + juce::String (percent),
                                     scaled (addedElements (s.state.protect)), scaled (textAreas()));
                EXPECT_EQ (qztest::maxDifference (window, qztest::render (w.editor), window.getBounds()), 0);
            }
        }
}

TEST (EditorGolden, EyesAtThreeWidths)
{
    for (const bool adapted : qztest::rendererModes())
        for (const float width : { 0.0f, 1.0f, 3.0f })
            for (const int percent : { 100, 200 })
            {
                SCOPED_TRACE (juce::String (width) + " at " + juce::String (percent) + " %, " + qztest::rendererName (adapted));
                const qztest::RendererMode mode (adapted);
                EyesPanel eyes;
                eyes.setSize (840, 230);
                EyesState state;
                state.clock = 1.3f;
                state.widthLevel = width;
                eyes.setState (state);
                const auto plain = qztest::render (eyes, (float) percent / 100.0f);
                expectMatchesGolden (plain, "eyes_" + juce::String ((int) width) + "_" + juce::String (percent));

                // Through the window's context: the same pixels.
                juce::Image window (juce::Image::ARGB, plain.getWidth(), plain.getHeight(), true);
                {
                    ibui::WindowLook look;
                    eyes.setLookAndFeel (&look);
                    qztest::paintAsPeer (eyes, window, {}, window.getBounds(), (float) percent / 100.0f);
                    eyes.setLookAndFeel (nullptr);
                }
                EXPECT_EQ (qztest::maxDifference (window, plain, window.getBounds()), 0);
            }
}

// The comparison itself: it passes what it must and fails what it must.
TEST (EditorGolden, ToleranceCountsPixelsAndLevels)
{
    juce::Image base (juce::Image::ARGB, 100, 100, true);
    base.clear (base.getBounds(), juce::Colour (0xff204060u));

    struct Row
    {
        int pixels;
        int levels;
        int overSoft;
        int worst;
    };
    const Row rows[] = {
        { 50, 16, 0, 16 },  // within the soft limit everywhere
        { 50, 40, 50, 40 }, // 0.5 %: allowed
        { 51, 40, 51, 40 }, // one pixel more: counted
        { 1, 65, 1, 65 },   // one pixel past the hard limit
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.pixels) + " px by " + juce::String (r.levels));
        auto changed = base.createCopy();
        for (int k = 0; k < r.pixels; ++k)
            changed.setPixelAt (k % 100, k / 100, juce::Colour (0xff204060u + ((juce::uint32) r.levels << 8)));
        const auto d = compare (changed, base);
        EXPECT_EQ (d.overSoft, r.overSoft);
        EXPECT_EQ (d.worst, r.worst);
    }

    // A skipped rectangle hides what changes inside it, and nothing outside.
    auto changed = base.createCopy();
    changed.clear ({ 10, 20, 8, 5 }, juce::Colours::white);
    EXPECT_EQ (compare (changed, base, { { 10, 20, 8, 5 } }).overSoft, 0);
    EXPECT_EQ (compare (changed, base, { { 10, 20, 8, 4 } }).overSoft, 8);
    EXPECT_EQ (compare (changed, base, { { 11, 20, 8, 5 } }).overSoft, 5);

    // Compared within rectangles (the words), only what lies in them counts,
    // and a skipped rectangle still hides its part.
    const std::vector<juce::Rectangle<int>> words { { 10, 20, 8, 5 }, { 50, 50, 4, 4 } };
    const auto within = compare (changed, base, {}, &words);
    EXPECT_EQ (within.compared, 56);
    EXPECT_EQ (within.overSoft, 40);
    EXPECT_EQ (compare (changed, base, { { 10, 20, 4, 5 } }, &words).overSoft, 20);
}
