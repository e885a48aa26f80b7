#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/EditorRender.h"
#include "editor/PanelLayout.h"
#include "render/WindowContext.h"
#include "support/WindowInState.h"

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

// The context the window paints with copies our pictures row by row; what
// it paints must be what JUCE's renderer paints, pixel for pixel, and where
// it cannot copy exactly it must leave the drawing to the renderer.
namespace
{
bool lookIsWindowLook (const juce::LookAndFeel& look) { return dynamic_cast<const ibui::WindowLook*> (&look) != nullptr; }

// An image the peer would hand over: cleared to transparency.
juce::Image windowImage (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

// A busy window: alert, the banner on, a full scope and history.
struct BusyEditor : qztest::WindowInState
{
    BusyEditor() : WindowInState ({ false, 1.0f, 2.5f, -0.4f, false }) {}
};
} // namespace

// Skips where the build holds no adapted renderer (JuceRendererAdapter.h).
#define QZ_REQUIRE_ADAPTED_RENDERER() \
 if (! ibui::rendererAdapted())       \
 GTEST_SKIP() << "this build paints with JUCE's plain renderer only"

// The whole editor through the adapted renderer, and through JUCE's plain one
// (its context, its fills, its clip paths): the same pixels.
TEST (WindowContext, PaintsTheEditorAsTheRendererDoes)
{
    QZ_REQUIRE_ADAPTED_RENDERER();
    BusyEditor w, plainEditor;

    // The peer paints the bounding box of what is dirty, into an image of
    // that size, with the box's corner as origin.
    struct Row
    {
        const char* name;
        int percent;
        std::vector<juce::Rectangle<int>> dirty; // window pixels; empty: all of it
    };
    const auto eyes = ibl::eyesArea, meter = ibl::meterIn (ibl::corrBox), scope = ibl::gonioIn (ibl::gonioBox);
    const Row rows[] = {
        { "whole window", 100, {} },
        { "whole window", 200, {} },
        { "whole window, fractional scale", 150, {} },
        { "a tick's regions", 100, { eyes, meter.withTrimmedTop (40), scope } },
        { "a tick's regions", 200, { eyes * 2, meter.withTrimmedTop (40) * 2, scope * 2 } },
        // Through the eyes' rounded corners and the middle of pictures.
        { "odd pieces", 200, { { 41, 141, 13, 7 }, { 1700, 590, 9, 30 }, { 600, 150, 333, 200 }, { 1000, 700, 300, 5 } } },
        { "odd pieces", 100, { { 15, 65, 30, 30 }, { 850, 290, 5, 5 }, { 300, 400, 101, 77 } } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.name) + " at " + juce::String (row.percent) + " %");
        const int width = 880 * row.percent / 100;
        w.editor.setSize (width, width * 3 / 4);
        plainEditor.editor.setSize (width, width * 3 / 4);
        juce::RectangleList<int> dirty;
        for (const auto& r : row.dirty)
            dirty.add (r);
        if (dirty.isEmpty())
            dirty.add (w.editor.getLocalBounds());
        const auto box = dirty.getBounds();
        dirty.offsetAll (-box.getX(), -box.getY());

        auto ours = windowImage (box.getWidth(), box.getHeight());
        auto plain = windowImage (box.getWidth(), box.getHeight());
        qztest::paintAsPeer (w.editor, ours, -box.getPosition(), dirty);
        {
            const qztest::RendererMode mode (false);
            qztest::paintAsPeer (plainEditor.editor, plain, -box.getPosition(), dirty);
        }

        juce::Point<int> where;
        EXPECT_EQ (qztest::maxDifference (ours, plain, ours.getBounds(), &where), 0) << "worst at " << where.toString();
        // The editor is opaque: every dirty pixel is painted.
        for (const auto& r : dirty)
            EXPECT_EQ (qztest::countWhere (ours, r, [] (juce::Colour c) { return c.getAlpha() == 255; }),
                       r.getWidth() * r.getHeight())
                << r.toString();
    }
}

TEST (WindowContext, CopiesOnlyWhatItCanCopyExactly)
{
    QZ_REQUIRE_ADAPTED_RENDERER();
    // A picture with a different colour in every pixel, and a target that
    // already holds something.
    juce::Image rgb (juce::Image::RGB, 37, 23, false, juce::SoftwareImageType());
    for (int y = 0; y < rgb.getHeight(); ++y)
        for (int x = 0; x < rgb.getWidth(); ++x)
            rgb.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11), (juce::uint8) (x * y), (juce::uint8) 255));
    // And one with every opacity: clear, translucent and opaque pixels.
    juce::Image argb (juce::Image::ARGB, 37, 23, true, juce::SoftwareImageType());
    for (int y = 0; y < argb.getHeight(); ++y)
        for (int x = 0; x < argb.getWidth(); ++x)
            argb.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11), (juce::uint8) (x * y), (juce::uint8) (x < 3 ? 0 : x > 33 ? 255
                                                                                                                                                         : (x * 37 + y * 5) % 256)));
    juce::Image start (juce::Image::ARGB, 80, 60, true);
    start.clear ({ 0, 0, 80, 60 }, juce::Colour (0x80336699u));

    struct Row
    {
        const char* name;
        std::function<void (juce::Graphics&)> setUp;
        juce::AffineTransform transform;
        bool argbPicture;
        bool copies;
    };
    juce::Path disc;
    disc.addEllipse (10.0f, 5.0f, 40.0f, 30.0f);
    const Row rows[] = {
        { "whole-pixel shift", [] (juce::Graphics&) {}, juce::AffineTransform::translation (9.0f, 4.0f), false, true },
        { "shift within the renderer's rounding", [] (juce::Graphics&) {}, juce::AffineTransform::translation (9.1f, 4.05f), false, true },
        { "over the target's edge", [] (juce::Graphics&) {}, juce::AffineTransform::translation (60.0f, -5.0f), false, true },
        { "device scale, picture at device pixels", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); },
          juce::AffineTransform::scale (0.5f).translated (3.5f, 2.0f), false, true },
        { "rectangle clips", [] (juce::Graphics& g) { g.excludeClipRegion ({ 15, 8, 10, 6 }); g.reduceClipRegion ({ 0, 0, 40, 50 }); },
          juce::AffineTransform::translation (9.0f, 4.0f), false, true },
        { "empty clip", [] (juce::Graphics& g) { g.reduceClipRegion (juce::Rectangle<int>()); },
          juce::AffineTransform::translation (9.0f, 4.0f), false, true },
        { "half-pixel shift", [] (juce::Graphics&) {}, juce::AffineTransform::translation (9.5f, 4.0f), false, false },
        { "scaled", [] (juce::Graphics&) {}, juce::AffineTransform::scale (1.5f), false, false },
        { "opacity", [] (juce::Graphics& g) { g.setOpacity (0.5f); }, juce::AffineTransform::translation (9.0f, 4.0f), false, false },
        { "path clip", [&] (juce::Graphics& g) { g.reduceClipRegion (disc); }, juce::AffineTransform::translation (9.0f, 4.0f), false, false },
        { "translucent picture", [] (juce::Graphics&) {}, juce::AffineTransform::translation (9.0f, 4.0f), true, true },
        { "translucent picture, device scale", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); },
          juce::AffineTransform::scale (0.5f).translated (-3.0f, 2.5f), true, true },
        { "translucent picture, half-pixel shift", [] (juce::Graphics&) {}, juce::AffineTransform::translation (9.0f, 4.5f), true, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto& picture = row.argbPicture ? argb : rgb;

        auto ours = start.createCopy();
        bool copied = false;
        {
            const auto context = ibui::createWindowContext (ours, { 3, 2 }, juce::RectangleList<int> (ours.getBounds()));
            juce::Graphics g (*context);
            auto* window = ibui::WindowContext::of (g);
            ASSERT_NE (window, nullptr);
            row.setUp (g);
            copied = window->copyPicture (picture, row.transform);
        }
        EXPECT_EQ (copied, row.copies);

        auto plain = start.createCopy();
        if (row.copies)
        {
            juce::LowLevelGraphicsSoftwareRenderer context (plain, { 3, 2 }, juce::RectangleList<int> (plain.getBounds()));
            juce::Graphics g (context);
            row.setUp (g);
            g.drawImageTransformed (picture, row.transform);
        }
        // What the renderer draws, or nothing at all.
        EXPECT_EQ (qztest::maxDifference (ours, plain, ours.getBounds()), 0);
    }
}

// The meter's history fills coverage itself: as JUCE's renderer fills the
// path, in either mode, for opaque colours (grey ones take a shortcut in
// JUCE) and translucent ones, over a busy RGB picture.
TEST (WindowContext, FillsCoverageAsTheRendererFillsThePath)
{
    juce::Image start (juce::Image::RGB, 61, 41, false, juce::SoftwareImageType());
    for (int y = 0; y < start.getHeight(); ++y)
        for (int x = 0; x < start.getWidth(); ++x)
            start.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 5), (juce::uint8) (y * 9), (juce::uint8) (x * y)));
    juce::Path zigzag;
    zigzag.startNewSubPath (2.0f, 30.0f);
    for (int k = 1; k < 12; ++k)
        zigzag.lineTo (2.0f + 5.0f * (float) k, k % 2 == 0 ? 30.0f : 6.5f + 0.3f * (float) k);
    juce::Path stroke;
    juce::PathStrokeType (2.0f).createStrokedPath (stroke, zigzag);
    stroke.addRectangle (40.0f, 33.0f, 15.0f, 6.0f); // whole rows of full coverage
    const auto toPixels = juce::AffineTransform::scale (1.0f).translated (0.25f, 0.5f);

    const juce::Colour colours[] = { juce::Colour (0xff808080u), juce::Colour (0xff30c060u), juce::Colour (0x80e02040u),
                                     juce::Colour (0x10ffffffu) };
    for (const bool adapted : qztest::rendererModes())
        for (const auto colour : colours)
        {
            SCOPED_TRACE (juce::String (qztest::rendererName (adapted)) + ", colour " + colour.toString());
            const qztest::RendererMode mode (adapted);
            auto ours = start.createCopy();
            {
                const juce::Image::BitmapData bitmap (ours, juce::Image::BitmapData::readWrite);
                const juce::EdgeTable coverage (ours.getBounds(), stroke, toPixels);
                ibui::fillCoverage (coverage, bitmap, colour.getPixelARGB());
            }
            auto plain = start.createCopy();
            {
                juce::LowLevelGraphicsSoftwareRenderer context (plain);
                juce::Graphics g (context);
                g.setColour (colour);
                g.fillPath (stroke, toPixels);
            }
            EXPECT_EQ (qztest::maxDifference (ours, plain, ours.getBounds()), 0);
            EXPECT_GT (qztest::maxDifference (ours, start, ours.getBounds()), 0) << "the fill drew nothing";
        }
}

TEST (WindowContext, DefaultLookWhileEditorsAreOpen)
{
    ASSERT_EQ (typeid (juce::LookAndFeel::getDefaultLookAndFeel()), typeid (juce::LookAndFeel_V4));
    ImbraProcessor a, b;
    {
        qztest::OpenEditor first (a);
        EXPECT_TRUE (ibui::DefaultWindowLook::installed());

        // A window's top-level component, as the Standalone, the plug-in
        // wrappers and a host make it, paints through our context.
        juce::Component top;
        top.setBounds (0, 0, 880, 660);
        top.addAndMakeVisible (first.editor);
        top.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        ASSERT_NE (top.getPeer(), nullptr);
        auto& peerLook = top.getPeer()->getComponent().getLookAndFeel();
        EXPECT_TRUE (lookIsWindowLook (peerLook));
        auto image = windowImage (10, 10);
        const auto context = peerLook.createGraphicsContext (image, {}, juce::RectangleList<int> (image.getBounds()));
        juce::Graphics g (*context);
        EXPECT_EQ (ibui::WindowContext::of (g) != nullptr, ibui::rendererAdapted());
        {
            // Switched off, the look hands out JUCE's plain renderer.
            const qztest::RendererMode mode (false);
            const auto plain = peerLook.createGraphicsContext (image, {}, juce::RectangleList<int> (image.getBounds()));
            juce::Graphics h (*plain);
            EXPECT_EQ (ibui::WindowContext::of (h), nullptr);
        }
        top.removeChildComponent (first.editor);

        qztest::OpenEditor second (b);
        first.close();
        EXPECT_TRUE (ibui::DefaultWindowLook::installed()) << "one window is still open";
    }
    EXPECT_FALSE (ibui::DefaultWindowLook::installed());
    EXPECT_EQ (typeid (juce::LookAndFeel::getDefaultLookAndFeel()), typeid (juce::LookAndFeel_V4));

    // A default look set on purpose stays as it is.
    juce::LookAndFeel_V3 chosen;
    juce::LookAndFeel::setDefaultLookAndFeel (&chosen);
    {
        qztest::OpenEditor open (a);
        EXPECT_FALSE (ibui::DefaultWindowLook::installed());
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &chosen);
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &chosen);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The window's furniture looks as it did under JUCE's default look.
TEST (WindowContext, LooksAsJucesDefault)
{
    juce::LookAndFeel_V4 juces;
    ibui::WindowLook ours;

    juce::DocumentWindow window ("QZ-Imbra", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, false);
    window.setSize (300, 120);
    juce::TextButton button ("Options");
    juce::ToggleButton toggle ("Mute");
    juce::Slider slider;
    juce::ComboBox box;
    box.addItem ("Default", 1);
    box.setSelectedId (1);
    slider.setValue (3.0);
    button.setSize (80, 24);
    toggle.setSize (80, 24);
    slider.setSize (200, 24);
    box.setSize (120, 24);

    for (auto* c : std::initializer_list<juce::Component*> { &window, &button, &toggle, &slider, &box })
    {
        SCOPED_TRACE (c->getName() + " " + typeid (*c).name());
        c->setLookAndFeel (&juces);
        const auto before = qztest::render (*c);
        c->setLookAndFeel (&ours);
        const auto after = qztest::render (*c);
        c->setLookAndFeel (nullptr);
        EXPECT_EQ (qztest::maxDifference (before, after, before.getBounds()), 0);
    }
}
