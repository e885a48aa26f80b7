/*
 * Paints the editor's content panel into off-screen images and checks the pixels. Fields of the
 * panel state go in through setState and parameters through setPlain; the picture is taken
 * afterwards, so each check sees just what was set before its shot. Words are compared pixel by
 * pixel with a reference drawn in the same font, slot and justification, while lamps, frames and
 * badges are judged by sampling or counting colours. Two tests repaint an area by hand at several
 * scales and demand identical pixels. The last test needs no fixture: it builds whole windows in
 * given states and saves them as pictures.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/EyesMath.h"
#include "editor/MeterMath.h"
#include "editor/PanelText.h"
#include "editor/Palette.h"
#include "editor/EditorRender.h"
#include "support/PanelParts.h"
#include "support/SetPlain.h"
#include "support/WindowInState.h"

#include <array>
#include <iostream>
#include <limits>
#include <memory>

namespace
{

// Members are built in the order they are declared: the processor, the editor made from it, then
// the reference into that editor and the parts found in the panel. Destruction runs backwards, so
// the editor goes before its processor. Keep this order when adding fields.
struct PanelFixture : ::testing::Test
{
    ImbraProcessor proc;
    std::unique_ptr<ImbraEditor> editor { std::make_unique<ImbraEditor> (proc) };
    // Refers into the object held by editor, so a test that resets or replaces that pointer leaves
    // this reference dangling.
    IBContent& panel { editor->content };
    qztest::PanelParts ui { panel };

    void SetUp() override
    {
        // The panel's own timer must not run behind the test's back.
        panel.stopTimer();
    }

    // At the default scale one panel unit is one pixel, which is why the tests use section
    // coordinates directly as pixel positions.
    juce::Image shot (float scale = 1.0f) { return qztest::render (panel, scale); }

    // Changes what the panel shows through its one setter, as the tick does.
    template <typename Edit>
    void edit (Edit change)
    {
        // Works on a copy, so fields the edit does not touch keep their present values and
        // successive edits add up.
        auto s = panel.getState();
        change (s);
        panel.setState (s);
    }

    // The region showing `text` as the panel draws it over a section box.
    int differenceFromWord (const juce::Image& image, juce::Rectangle<int> slot, const juce::String& text,
                            juce::Colour ink, juce::Font font, juce::Justification j, juce::Rectangle<int> probe)
    {
        // The reference has the same bounds as the shot, so slot and probe mean the same place in
        // both. The probe must hold nothing but box fill and this text, since any other drawing
        // there counts as a difference.
        const auto reference = qztest::textReference (image.getBounds(), ibcol::panel, font, ink, text,
                                                      slot.toFloat(), j);
        juce::Point<int> at;
        // The position is printed for every non-zero result, also where a caller expects a
        // difference, so this output can appear in a passing run.
        const int d = qztest::maxDifference (image, reference, probe, &at);
        if (d != 0)
            std::cout << "  worst at " << at.toString() << ": " << image.getPixelAt (at.x, at.y).toString()
                      << " vs " << reference.getPixelAt (at.x, at.y).toString() << "\n";
        return d;
    }
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Horizontal centre of the pixels near c in r.
double centreOfInk (const juce::Image& image, juce::Rectangle<int> r, juce::Colour c)
{
    double sum = 0.0;
    // Every matching pixel weighs the same, however close its colour: matches at x = 10, 11 and 15
    // give 36 / 3 = 12.
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (qztest::channelDistance (image.getPixelAt (x, y), c) <= 40)
            {
                sum += x;
                ++n;
            }
    // No match returns -1, which lies left of any image and avoids dividing by zero.
    return n > 0 ? sum / n : -1.0;
}
} // namespace

//==============================================================================
TEST_F (PanelFixture, CorrelationNumberTextAndColour)
{
    struct Row
    {
        float value;
        const char* text;
        juce::Colour ink;
    };
    // The ink goes by the value: -0.001 is shown as zero but keeps its minus sign and is red, and
    // 0.3 is already ice.
    const Row rows[] = {
        { 0.0f, "+0.00", ibcol::yellow },
        { -0.001f, "-0.00", ibcol::red },
        { 0.3f, "+0.30", ibcol::ice },
        { 1.0f, "+1.00", ibcol::ice },
        { -0.75f, "-0.75", ibcol::red },
    };

    const auto box = panel.sections().corrBox;
    // Right-justified text ends 12 px inside the box's right edge. The slot must match the place
    // where the panel draws, or the comparison fails on correct text.
    const juce::Rectangle<int> slot (box.getX(), box.getY() + 2, box.getWidth() - 12, 40);
    // Right of the box title, inside the box fill.
    const juce::Rectangle<int> probe (box.getX() + 230, box.getY() + 4, box.getWidth() - 240, 36);

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.text);
        edit ([&] (PanelState& s) { s.corrValue = r.value; });
        const auto image = shot();
        // The probe runs from 230 px right of the box's left edge to 10 px before its right edge,
        // 2 px past the end of the slot, so the number's last digit is covered.
        EXPECT_EQ (differenceFromWord (image, slot, r.text, r.ink, ibFont (30.0f, false),
                                       juce::Justification::centredRight, probe),
                   0);
        // Two empty probes would also match each other; asking for more than 20 pixels close to
        // the ink shows that a number really is there.
        EXPECT_GT (qztest::countNear (image, probe, r.ink, 2), 20);
    }

    // The probe tells the sign apart.
    edit ([&] (PanelState& s) { s.corrValue = -0.001f; });
    // Panel and reference use the same red and the same digits here, and differ only in the sign.
    // A difference above 100 shows that the zeros expected in the loop are not won by a blind
    // probe.
    EXPECT_GT (differenceFromWord (shot(), slot, "+0.00", ibcol::red, ibFont (30.0f, false),
                                   juce::Justification::centredRight, probe),
               100);
}

TEST_F (PanelFixture, StatusWordsLampAndShieldPerFlagCombination)
{
    struct Row
    {
        bool alert, latched, protectOn, limiting;
        const char* alarmText;
        juce::Colour alarmInk;
        const char* protectText;
        juce::Colour protectInk;
        juce::uint32 shieldFill;
    };
    // The alarm word follows the alert first and the latch second, while its ink follows the latch
    // alone: the last row reads CONTROFASE! in the plain text colour. The shield has one fill for
    // each of the three protection words.
    const Row rows[] = {
        { false, false, false, false, "nessuna", ibcol::txt, "spenta", ibcol::txt, 0xff22252c },
        { false, true, true, false, "rilevata", ibcol::red, "attiva", ibcol::ice, 0xff123b6b },
        { true, true, true, true, "CONTROFASE!", ibcol::red, "sta limitando", ibcol::yellow, 0xff5a4610 },
        { true, false, false, false, "CONTROFASE!", ibcol::txt, "spenta", ibcol::txt, 0xff22252c },
    };

    const auto font = ibFont (13.5f, false);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.alarmText) + " / " + r.protectText);
        qztest::setPlain (proc, ib::ids::protect, r.protectOn ? 1.0f : 0.0f);
        // Protection comes from a parameter, not from the panel state. If the toggle has not
        // followed, the rest of the row means nothing, so the test stops here.
        ASSERT_EQ (ui.protectToggle.getToggleState(), r.protectOn);
        // Each flag passes through its own setState call, so the panel must come out right even
        // when a single field changes at a time.
        edit ([&] (PanelState& s) { s.alert = r.alert; });
        edit ([&] (PanelState& s) { s.negLatched = r.latched; });
        edit ([&] (PanelState& s) { s.limiting = r.limiting; });
        const auto image = shot();

        const auto a = panel.sections().alarmBox;
        // Starts 50 px into the box and ends 78 px before its right edge (50 + width - 128). It
        // serves as slot and as probe.
        const juce::Rectangle<int> alarmSlot (a.getX() + 50, a.getY() + 36, a.getWidth() - 128, 20);
        EXPECT_EQ (differenceFromWord (image, alarmSlot, r.alarmText, r.alarmInk, font,
                                       juce::Justification::centredLeft, alarmSlot),
                   0);

        const auto p = panel.sections().protectBox;
        const juce::Rectangle<int> protectSlot (p.getX() + 48, p.getY() + 36, p.getWidth() - 110, 20);
        EXPECT_EQ (differenceFromWord (image, protectSlot, r.protectText, r.protectInk, font,
                                       juce::Justification::left, protectSlot),
                   0);

        // Lamp: bright red core only while latched; halos around it.
        const int lampX = a.getX() + 26, lampY = a.getY() + 46;
        // Sampled 4 px left of and 5 px above the lamp's centre. Red values from 110 to 200 fail
        // one way or the other, so a half-lit lamp cannot pass.
        const auto core = pixel (image, lampX - 4, lampY - 5);
        if (r.latched)
            EXPECT_GT (core.getRed(), 200);
        else
            EXPECT_LT (core.getRed(), 110);
        const auto halo = pixel (image, lampX - 20, lampY); // inside the outer halo, outside the lamp
        // Comparing two booleans checks both directions at once: a halo while latched, none
        // otherwise. The margin of 10 is taken over the panel's own red.
        EXPECT_EQ (halo.getRed() > ibcol::panel.getRed() + 10, r.latched);

        // Shield fill at its centre.
        const auto shield = pixel (image, p.getX() + 11 + 14, p.getY() + 31 + 15);
        EXPECT_LE (qztest::channelDistance (shield, juce::Colour (r.shieldFill)), 2);

        // LIMIT badge.
        const int cx = panel.sections().widthBox.getX() + panel.sections().widthBox.getWidth() / 2;
        const juce::Rectangle<int> badge (cx + 18, ui.widthKnob.getBottom() + 5, 40, 15);
        // The badge area holds 40 x 15 = 600 pixels, so more than a third must be yellow while
        // limiting, and no more than that otherwise.
        EXPECT_EQ (qztest::countNear (image, badge, ibcol::yellow, 2) > 200, r.limiting);
    }
}

TEST_F (PanelFixture, BassAndOutputWords)
{
    struct Row
    {
        bool mono;
        float hz;
        bool bypass;
        float db;
        const char* bass;
        const char* out;
        juce::Colour outInk;
    };
    // Switched-off bass mono hides the frequency, and bypass hides the level: the last row sets 6
    // dB but must read BYPASS.
    const Row rows[] = {
        { true, 120.0f, false, 0.0f, "120 Hz", "0.0 dB", ibcol::txt },
        { false, 120.0f, false, -3.5f, "spento", "-3.5 dB", ibcol::txt },
        { true, 250.0f, true, 6.0f, "250 Hz", "BYPASS", ibcol::yellow },
    };
    const auto font = ibFont (13.5f, false);
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.bass) + " / " + r.out);
        // All four parameters are set in every row, so no row depends on what the one before left
        // behind.
        qztest::setPlain (proc, ib::ids::bassMono, r.mono ? 1.0f : 0.0f);
        qztest::setPlain (proc, ib::ids::bassHz, r.hz);
        qztest::setPlain (proc, ib::ids::bypass, r.bypass ? 1.0f : 0.0f);
        qztest::setPlain (proc, ib::ids::output, r.db);
        // The test calls no refresh tick before this picture; the words have to follow the
        // parameters without one.
        const auto image = shot();

        const auto b = panel.sections().bassBox;
        // Starts 60 px into the box and ends 62 px before its right edge; the output slot below
        // uses the same offsets.
        const juce::Rectangle<int> bassSlot (b.getX() + 60, b.getY() + 36, b.getWidth() - 122, 20);
        EXPECT_EQ (differenceFromWord (image, bassSlot, r.bass, ibcol::txt, font, juce::Justification::left, bassSlot), 0);

        const auto o = panel.sections().outputBox;
        const juce::Rectangle<int> outSlot (o.getX() + 60, o.getY() + 36, o.getWidth() - 122, 20);
        EXPECT_EQ (differenceFromWord (image, outSlot, r.out, r.outInk, font, juce::Justification::left, outSlot), 0);
    }
}

TEST_F (PanelFixture, WidthReadOutMovesAsideForTheBadge)
{
    qztest::setPlain (proc, ib::ids::width, 1.5f);
    const auto w = panel.sections().widthBox;
    const int knobBottom = ui.widthKnob.getBottom();
    const juce::Rectangle<int> row (w.getX(), knobBottom + 2, w.getWidth(), 20);
    const auto inside = row.reduced (2, 0); // off the box's outline
    const auto font = ibFont (16.0f, false);

    edit ([&] (PanelState& s) { s.limiting = false; });
    const auto plain = shot();
    EXPECT_EQ (differenceFromWord (plain, row, "150 %", ibcol::txt, font, juce::Justification::centred, inside), 0);

    edit ([&] (PanelState& s) { s.limiting = true; });
    const auto limited = shot();
    // Taking 44 px off the right moves the centre of the slot 22 px to the left, the shift
    // measured at the end. In a box 200 px wide the centre would go from 100 to 78.
    const juce::Rectangle<int> narrow (w.getX(), knobBottom + 2, w.getWidth() - 44, 20);
    // Ends 10 px right of the box's centre (2 + half the width + 8), short of the badge, which is
    // looked for from 18 px right of the centre.
    const juce::Rectangle<int> textPart (w.getX() + 2, knobBottom + 2, w.getWidth() / 2 + 8, 20);
    EXPECT_EQ (differenceFromWord (limited, narrow, "150 %", ibcol::txt, font, juce::Justification::centred, textPart), 0);
    // Measures the shift from the pixels themselves, independently of the two references; one
    // pixel of slack covers the softened glyph edges.
    EXPECT_NEAR (centreOfInk (plain, row, ibcol::txt) - centreOfInk (limited, textPart, ibcol::txt), 22.0, 1.0);
}

TEST_F (PanelFixture, TitleAndFrameFollowTheAlert)
{
    const juce::Rectangle<int> title (215, 8, 200, 40);
    const auto e = panel.sections().eyesArea;
    // Three pixels wide, astride the left edge of the eyes, and kept 40 px away from both ends so
    // that the corners play no part.
    const juce::Rectangle<int> frameEdge (e.getX() - 1, e.getY() + 40, 3, e.getHeight() - 80);
    const juce::Rectangle<int> corrTitle (panel.sections().corrBox.getX() + 12, panel.sections().corrBox.getY() + 9, 150, 14);

    struct Row
    {
        bool alert;
    };
    // Both states run in the same window, so the second pass also checks that the colours change
    // when the alert comes on.
    for (const Row r : { Row { false }, Row { true } })
    {
        SCOPED_TRACE (r.alert);
        edit ([&] (PanelState& s) { s.alert = r.alert; });
        const auto image = shot();

        // The title is filled with a gradient, so the test asks which way a pixel leans instead of
        // matching one colour. The red and blue conditions exclude each other.
        const int redTitle = qztest::countWhere (image, title, [] (juce::Colour c) { return c.getRed() > 180 && c.getBlue() < 140; });
        const int blueTitle = qztest::countWhere (image, title, [] (juce::Colour c) { return c.getBlue() > 180 && c.getRed() < 140; });
        EXPECT_EQ (redTitle > 100, r.alert);
        EXPECT_EQ (blueTitle > 100, ! r.alert);

        EXPECT_EQ (qztest::countNear (image, corrTitle, ibcol::red, 30) > 20, r.alert);
        EXPECT_EQ (qztest::countNear (image, corrTitle, ibcol::ice, 30) > 20, ! r.alert);

        // The frame lies over the eyes' edge.
        EXPECT_EQ (qztest::countNear (image, frameEdge, ibcol::red, 40) > 100, r.alert);
    }
}

TEST_F (PanelFixture, SubtitleMiddleDotIsOneGlyph)
{
    // Drawn as Latin-1 bytes the dot would become two glyphs and push the
    // rest of the line to the right.
    const auto font = ibFont (9.5f, false).withExtraKerningFactor (0.3f);
    // The slot covers rows 46 to 60. Its middle, 53, over the window's height of 660 gives the
    // point of the gradient used as flat background.
    const juce::Rectangle<int> slot (223, 46, 360, 14);
    // The background gradient hardly changes over these 14 rows.
    const juce::Colour background = juce::Colour (0xff1a1c21u).interpolatedWith (juce::Colour (0xff101114u), 53.0f / 660.0f);
    const auto image = shot();
    const auto good = qztest::textReference (image.getBounds(), background, font, ibcol::dim,
                                             ibdisp::subtitleText(), slot.toFloat(), juce::Justification::centredLeft);
    // Read byte by byte, 0xc2 and 0xb7 make two characters where UTF-8 has one, U+00B7.
    const auto bad = qztest::textReference (image.getBounds(), background, font, ibcol::dim,
                                            juce::String (juce::CharPointer_ASCII ("STEREO IMAGE  \xc2\xb7  PHASE CORRELATOR")),
                                            slot.toFloat(), juce::Justification::centredLeft);
    const juce::Rectangle<int> pastTitle (390, 46, 193, 14); // clear of the title's glow
    // A few levels are allowed because the reference has a flat background and the panel a
    // gradient. The wrong text must miss by more than 40, far beyond that allowance.
    EXPECT_LE (qztest::maxDifference (image, good, pastTitle), 3);
    EXPECT_GT (qztest::maxDifference (image, bad, pastTitle), 40);
}

TEST_F (PanelFixture, NoAlertMeansNothingOverTheChildren)
{
    edit ([&] (PanelState& s) { s.alert = false; });
    // Starts fully transparent, so whatever gets painted shows up as a pixel with non-zero alpha.
    juce::Image image (juce::Image::ARGB, 880, 660, true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        panel.paintOverChildren (g);
    }
    EXPECT_EQ (qztest::countWhere (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }), 0);
}

TEST_F (PanelFixture, BackgroundSkipsOnlyWhatIsPaintedOver)
{
    // The background leaves out the insides of the eyes and the boxes. Painted
    // over a full background first, the window must come out the same: no
    // hole is left anywhere, at any scale.
    edit ([&] (PanelState& s) { s.alert = true; });
    // With alert and latch both on, the alert frame and the lamp's halos are part of the
    // comparison too.
    edit ([&] (PanelState& s) { s.negLatched = true; });
    for (const float scale : { 0.6f, 1.0f, 1.37f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto alone = shot (scale);

        // Takes its size from the first picture, so rounding at scales such as 1.37 cannot make
        // the two differ in size.
        juce::Image full (juce::Image::ARGB, alone.getWidth(), alone.getHeight(), true);
        {
            juce::Graphics g (full);
            // Must come before the gradient and the painting, as both are given in panel units.
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1c21u), 0.0f, 0.0f,
                                                     juce::Colour (0xff101114u), 0.0f, 660.0f, false));
            g.fillAll();
            // Paints the panel with its children and what lies over them. A hole in the panel's
            // background would let the gradient through here but not in the first picture, and so
            // show as a difference.
            panel.paintEntireComponent (g, true);
        }
        EXPECT_EQ (qztest::maxDifference (alone, full, alone.getBounds()), 0);
    }
}

TEST_F (PanelFixture, TitleGlowIsWholeAtEveryScale)
{
    // The title and its glow strokes are drawn inside a clip round them; the
    // region must come out as the title drawn with no clip over the bands.
    for (const bool alert : { false, true })
        for (const float scale : { 1.0f, 2.0f, 0.6f })
        {
            SCOPED_TRACE (juce::String (scale) + (alert ? " alert" : ""));
            edit ([&] (PanelState& s) { s.alert = alert; });
            const auto image = shot (scale);

            juce::Image plain (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
            {
                juce::Graphics g (plain);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1c21u), 0.0f, 0.0f,
                                                         juce::Colour (0xff101114u), 0.0f, 660.0f, false));
                g.fillAll();

                juce::GlyphArrangement glyphs;
                // Starts at x = 222 on the baseline y = 40. The huge maximum width keeps the line
                // from being curtailed.
                glyphs.addCurtailedLineOfText (ibFont (26.0f, true).withExtraKerningFactor (0.14f), "QZ-IMBRA",
                                               222.0f, 40.0f, 1.0e9f, false);
                juce::Path path;
                glyphs.createPath (path);
                const juce::Colour base = alert ? ibcol::red : ibcol::ice2;
                // 0x2e is 46 of 255, about 18 %. The strokes overlap, so next to the outline all
                // three add up to about 45 %, fading outwards in steps.
                g.setColour (base.withAlpha ((juce::uint8) 0x2e));
                for (const float thickness : { 2.5f, 5.0f, 7.5f })
                    g.strokePath (path, juce::PathStrokeType (thickness));
                g.setGradientFill (juce::ColourGradient (juce::Colour (alert ? 0xffffb0a8u : 0xff9fe3ffu), path.getBounds().getX(), 0.0f,
                                                         base, path.getBounds().getRight(), 0.0f, false));
                // Filled last, over the inner halves of the strokes; any other order would change
                // the pixels.
                g.fillPath (path);
            }
            // Right of the logo, above the subtitle, left of the preset selector.
            const auto region = juce::Rectangle<float> (200.0f, 0.0f, 400.0f, 45.0f)
                                    .transformedBy (juce::AffineTransform::scale (scale))
                                    .toNearestInt();
            // The region scales with the picture: at 0.6 it covers x from 120 to 360 and y from 0
            // to 27. Nothing is allowed to differ, so font, thicknesses, colours and order here
            // must be kept in step with the panel.
            EXPECT_EQ (qztest::maxDifference (image, plain, region), 0);
        }
}

//==============================================================================
// Snapshots of the whole window, to look at. The states come through the
// refresh tick, as in the running window.
TEST (PanelPainting, Snapshots)
{
    struct State
    {
        const char* name;
        qztest::WindowState state;
    };
    const State states[] = {
        { "rest", { false, 1.3f, 1.3f, 0.62f, false } },
        { "alert", { false, 2.8f, 2.8f, -0.41f, false } },
        { "limiting", { true, 2.4f, 1.6f, 0.18f, true } },
    };
    for (const auto& s : states)
    {
        // A new window for each state, so nothing carries over between states; the two sizes share
        // one window.
        qztest::WindowInState w (s.state);
        for (const int size : { 880, 1760 })
        {
            // Keeps the 4 : 3 shape: 880 x 660 and 1760 x 1320. The file names end in the
            // percentage, 100 or 200.
            w.editor.setSize (size, size * 3 / 4);
            const auto image = qztest::render (w.editor);
            ASSERT_EQ (image.getWidth(), size);
            // The picture is compared with nothing; this test fails only on a wrong width or when
            // saving does not succeed.
            EXPECT_TRUE (qztest::savePng (image, juce::String ("window_") + s.name + "_" + juce::String (size * 100 / 880)));
        }
    }
}
