/*
 * Checks the display maths as plain functions: values go in, and texts, colours, rectangles or
 * curve heights come out, without a window or component. Tables of rows run inside SCOPED_TRACE,
 * so a failure tells which row it came from. What meterLayout, gonioFrame and eyesShape return is
 * passed on to the functions that place things by it, so an error in a layout can also show up in
 * the expectations after it. The tests share only constants and a helper, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include "editor/DisplayMath.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace ibdisp;

namespace
{
const float nanF = std::numeric_limits<float>::quiet_NaN();

// Turns a band into text for EXPECT_STREQ, which compares the characters and prints both words on
// a failure. The "?" after the switch covers a value outside the enumeration.
const char* bandName (Band b)
{
    switch (b)
    {
        case Band::red: return "red";
        case Band::yellow: return "yellow";
        case Band::ice: return "ice";
    }
    return "?";
}
} // namespace

//==============================================================================
TEST (DisplayMathText, CorrelationNumberAndBand)
{
    struct Row { float v; const char* text; Band band; };
    // The band limits lie at 0 and 0.3: below 0 is red, from 0 up to but not including 0.3 is
    // yellow, and 0.3 itself is already ice. -0.001 rounds to zero but keeps its minus sign, in
    // line with its red band.
    const Row rows[] = {
        { 0.0f, "+0.00", Band::yellow },
        { -0.001f, "-0.00", Band::red },
        { 0.3f, "+0.30", Band::ice },
        { 1.0f, "+1.00", Band::ice },
        { -1.0f, "-1.00", Band::red },
        { 0.299f, "+0.30", Band::yellow }, // the colour goes by the value, not by the text
        { -0.0f, "+0.00", Band::yellow },  // never "+-0.00"
        { 0.125f, "+0.13", Band::yellow }, // exact tie: half away from zero
        { -0.625f, "-0.63", Band::red },
        { 0.995f, "+1.00", Band::ice },   // 0.99500000477 as a float
        { 0.005f, "+0.00", Band::yellow }, // 0.00499999989 as a float
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.v);
        EXPECT_EQ (correlationText (r.v), r.text);
        EXPECT_STREQ (bandName (bandFor (r.v)), bandName (r.band));
    }
    // Comparisons with NaN are false, so its band depends on which way round the limits are
    // tested; turning a comparison over could change this result.
    EXPECT_STREQ (bandName (bandFor (nanF)), "ice");
    // Only the missing plus sign is required here; the rest of the text for NaN is left open.
    EXPECT_FALSE (correlationText (nanF).startsWith ("+"));
}

TEST (DisplayMathText, ReadOuts)
{
    struct WidthRow { double factor; const char* text; };
    // The factor is shown as a whole percentage. The tie rule differs from the correlation text:
    // 12.5 goes down to the even 12 here, while 0.125 becomes 0.13 there.
    const WidthRow widths[] = {
        { 1.0, "100 %" }, { 0.0, "0 %" }, { 3.0, "300 %" }, { 1.234, "123 %" },
        { 0.125, "12 %" }, { 0.375, "38 %" }, // ties to even, never decimals
    };
    for (const auto& r : widths)
    {
        SCOPED_TRACE (r.factor);
        EXPECT_EQ (widthText (r.factor), r.text);
    }

    struct BassRow { bool on; double hz; const char* text; };
    // Frequencies round to whole hertz, so 399.6 reads 400. Switched off, the word replaces the
    // number even though a frequency is still passed in, and the ink stays the same.
    const BassRow basses[] = { { true, 120.0, "120 Hz" }, { true, 20.4, "20 Hz" }, { true, 399.6, "400 Hz" },
                               { false, 120.0, "spento" } };
    for (const auto& r : basses)
    {
        SCOPED_TRACE (r.text);
        const auto w = bassWord (r.on, r.hz);
        EXPECT_EQ (w.text, r.text);
        EXPECT_EQ (w.ink, Ink::txt);
    }

    struct OutRow { bool bypass; double db; const char* text; Ink ink; };
    // Bypass replaces the level whatever it is, 0 dB included, and is the only case here with
    // yellow ink. -0.04 rounds to zero at one decimal but keeps its minus sign.
    const OutRow outs[] = {
        { false, -3.5, "-3.5 dB", Ink::txt }, { false, 0.0, "0.0 dB", Ink::txt },
        { false, 6.0, "6.0 dB", Ink::txt },   { false, 12.0, "12.0 dB", Ink::txt },
        { false, -0.04, "-0.0 dB", Ink::txt }, { true, -3.5, "BYPASS", Ink::yellow },
        { true, 0.0, "BYPASS", Ink::yellow },
    };
    for (const auto& r : outs)
    {
        SCOPED_TRACE (r.text);
        const auto w = outputWord (r.bypass, r.db);
        EXPECT_EQ (w.text, r.text);
        EXPECT_EQ (w.ink, r.ink);
    }
}

TEST (DisplayMathText, StatusWordsPerFlagCombination)
{
    struct AlarmRow { bool alert, latched; const char* text; Ink ink; };
    // The two flags act separately: alert chooses the loud word, and without it latched decides
    // between the other two, while the ink follows latched alone.
    const AlarmRow alarms[] = {
        { false, false, "nessuna", Ink::txt },
        { false, true, "rilevata", Ink::red },
        { true, true, "CONTROFASE!", Ink::red },
        { true, false, "CONTROFASE!", Ink::txt }, // alert already reset: no red without the latch
    };
    for (const auto& r : alarms)
    {
        // Two rows share the same text, so the trace adds the latch to tell them apart.
        SCOPED_TRACE (juce::String (r.text) + (r.latched ? " latched" : ""));
        const auto w = alarmWord (r.alert, r.latched);
        EXPECT_EQ (w.text, r.text);
        EXPECT_EQ (w.ink, r.ink);
    }

    struct ProtectRow { bool on, limiting; const char* text; Ink ink; };
    // Off together with limiting has no row: displayFlags, tested below, is expected to clear
    // limiting while protection is off.
    const ProtectRow protects[] = {
        { true, true, "sta limitando", Ink::yellow },
        { true, false, "attiva", Ink::ice },
        { false, false, "spenta", Ink::txt },
    };
    for (const auto& r : protects)
    {
        SCOPED_TRACE (r.text);
        const auto w = protectWord (r.on, r.limiting);
        EXPECT_EQ (w.text, r.text);
        EXPECT_EQ (w.ink, r.ink);
    }
}

TEST (DisplayMathText, NonAsciiTextsAreWholeCharacters)
{
    // The warning sign U+26A0 takes three bytes in UTF-8 and the other 23 characters one each,
    // which makes 26. A literal decoded byte by byte would fail the length check.
    EXPECT_EQ (bannerText().length(), 24);
    EXPECT_EQ (bannerText().getNumBytesAsUTF8(), (size_t) 26);
    EXPECT_EQ (bannerText()[0], (juce::juce_wchar) 0x26a0);
    EXPECT_TRUE (bannerText().endsWith ("P H A S E   A L E R T"));

    // The index counts characters, not bytes, so the two-byte middle dot must have been decoded as
    // a single character.
    EXPECT_EQ (subtitleText().indexOfChar ((juce::juce_wchar) 0xb7), 14);
    EXPECT_EQ (subtitleText().length(), 33);
    EXPECT_EQ (titleText(), "QZ-IMBRA");
}

TEST (DisplayMathText, AlertGlowRingsAroundTheEyes)
{
    const juce::Rectangle<float> eyes (20, 70, 840, 230);
    // Ring 0 is the outermost; each further ring grows 2.5 less on every side.
    const float grows[] = { 10.0f, 7.5f, 5.0f, 2.5f };
    for (int ring = 0; ring < 4; ++ring)
    {
        SCOPED_TRACE (ring);
        const auto r = alertGlowRect (eyes, ring);
        EXPECT_EQ (r, eyes.expanded (grows[ring]));
    }
    // An empty rectangle still grows by 10 on both sides, hence the width of 20.
    EXPECT_EQ (alertGlowRect ({ 0, 0, 0, 0 }, 0).getWidth(), 20.0f);
}

//==============================================================================
TEST (DisplayMathMeter, LayoutOfTheMeterInItsBox)
{
    const auto m = meterLayout (402, 158);
    EXPECT_FLOAT_EQ (m.barH, 22.0f);
    // The 40 segments have 39 gaps of 3 between them, 117 in all, which leaves 285 / 40 = 7.125
    // per segment. The last one starts at 39 * 10.125 = 394.875 and so ends at 402.
    EXPECT_FLOAT_EQ (m.sw, (402.0f - 117.0f) / 40.0f);
    EXPECT_FLOAT_EQ (m.gy, 44.0f);
    EXPECT_FLOAT_EQ (m.gh, 110.0f);
    // The middle of the graph: 44 + 110 / 2.
    EXPECT_FLOAT_EQ (m.midY, 99.0f);
    // The last segment ends at the right edge.
    EXPECT_NEAR (m.segment (39).getRight(), 402.0f, 1e-3);
    EXPECT_FLOAT_EQ (m.segment (1).getX(), m.sw + 3.0f);

    // A flat meter: the bar takes what there is, the graph nothing.
    const auto flat = meterLayout (402, 10);
    EXPECT_FLOAT_EQ (flat.barH, 10.0f);
    EXPECT_FLOAT_EQ (flat.gh, 0.0f);
}

TEST (DisplayMathMeter, LitSegmentsAndGlowPerValue)
{
    struct Row { float value; int current; int firstLit, lastLit; };
    // The value maps to (value + 1) * 19.5, rounded: 0.3 gives 25.35 and so segment 25, -0.3 gives
    // 13.65 and so 14. The lit run starts at the centre, from 20 upwards or from 19 downwards, and
    // ends at the current segment.
    const Row rows[] = {
        { 1.0f, 39, 20, 39 },
        { -1.0f, 0, 0, 19 },
        { 0.0f, 20, 20, 20 }, // 19.5 goes to the even neighbour
        { 0.3f, 25, 20, 25 },
        { -0.3f, 14, 14, 19 },
        { 5.0f, 117, 20, 39 }, // out of range: lights to the edge, no segment glows
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.value);
        const int c = currentSegment (r.value);
        EXPECT_EQ (c, r.current);
        for (int i = 0; i < meterSegments; ++i)
            EXPECT_EQ (segmentLit (i, c), i >= r.firstLit && i <= r.lastLit) << "segment " << i;
    }

    // NaN has to leave the whole meter dark, whatever index currentSegment makes of it.
    const int none = currentSegment (nanF);
    for (int i = 0; i < meterSegments; ++i)
        EXPECT_FALSE (segmentLit (i, none));
}

TEST (DisplayMathMeter, SegmentColoursGoByPosition)
{
    for (int i = 0; i < meterSegments; ++i)
    {
        SCOPED_TRACE (i);
        // Segment i stands for i / 19.5 - 1, so 19 lies near -0.03, 25 near 0.28 and 26 near 0.33.
        // The colours therefore change at the same limits, 0 and 0.3, as in bandFor.
        const Band want = i <= 19 ? Band::red : (i <= 25 ? Band::yellow : Band::ice);
        EXPECT_STREQ (bandName (segmentBand (i)), bandName (want));
    }
}

TEST (DisplayMathMeter, HistoryPointsAndLength)
{
    const auto m = meterLayout (402, 158);
    EXPECT_EQ (m.historyPoint (0, 0.0f), juce::Point<float> (0.0f, 99.0f));
    // Points 0 to 399 span the full width, so the last of 400 readings lands on the right edge.
    EXPECT_FLOAT_EQ (m.historyPoint (399, 1.0f).x, 402.0f);
    // A reading of 1 moves the point by 0.45 of the graph's height, 0.45 * 110 = 49.5, which
    // leaves 5.5 free above and below.
    EXPECT_FLOAT_EQ (m.historyPoint (399, 1.0f).y, 99.0f - 49.5f);
    EXPECT_FLOAT_EQ (m.historyPoint (10, -1.0f).y, 99.0f + 49.5f);
    EXPECT_FLOAT_EQ (m.historyPoint (10, -2.0f).y, 99.0f + 99.0f); // not clamped

    // Each reading carries its own index as its value, so front() shows which ones have been
    // dropped.
    std::vector<float> h;
    for (int k = 0; k < 401; ++k)
        pushHistory (h, (float) k);
    ASSERT_EQ (h.size(), (size_t) 400);
    EXPECT_EQ (h.front(), 1.0f); // the 401st reading drops the first
    EXPECT_EQ (h.back(), 400.0f);
    pushHistory (h, -1.0f);
    EXPECT_EQ (h.size(), (size_t) 400);
    EXPECT_EQ (h.front(), 2.0f);
}

//==============================================================================
TEST (DisplayMathGonio, FrameLevelAndDots)
{
    // The frame is the largest square that fits, centred: 158 wide in 158 by 160, with the 2 spare
    // pixels split above and below.
    const auto f = gonioFrame (158, 160);
    EXPECT_FLOAT_EQ (f.s, 158.0f);
    EXPECT_FLOAT_EQ (f.ox, 0.0f);
    EXPECT_FLOAT_EQ (f.oy, 1.0f);
    EXPECT_FLOAT_EQ (f.cx, 79.0f);
    EXPECT_FLOAT_EQ (f.cy, 80.0f);
    EXPECT_FLOAT_EQ (f.d, 0.7071f * 79.0f);

    EXPECT_EQ (scopeRms (nullptr, 0), 0.0);
    const std::vector<ScopePoint> zeros (1024);
    EXPECT_EQ (scopeRms (zeros.data(), zeros.size()), 0.0);
    // Mid and side count together for each point: sqrt (0.09 + 0.16) = 0.5. An average over the
    // single coordinates would give about 0.35.
    const std::vector<ScopePoint> pts { { 0.3f, 0.4f }, { -0.3f, -0.4f } };
    EXPECT_NEAR (scopeRms (pts.data(), pts.size()), 0.5, 1e-7);

    // The gain puts a point at the RMS level at 0.33 of the half side from the centre: 26.07
    // pixels for a level of 0.5, so k is about 52.1.
    const float k = gonioGain (f.r, 0.5);
    EXPECT_NEAR (k, 0.33f * 79.0f / 0.5f, 1e-4);

    struct Row { ScopePoint p; float dx, dy; };
    // Both axes are negated: positive mid goes up, since y grows downwards, and positive side goes
    // left. The burst would land 521 pixels out, and each axis is held at 79 on its own.
    const Row rows[] = {
        { { 0.5f, 0.0f }, 0.0f, -0.33f * 79.0f },      // mono: straight up
        { { 0.0f, 0.5f }, -0.33f * 79.0f, 0.0f },      // side > 0 (left louder): to the left
        { { -0.5f, -0.5f }, 0.33f * 79.0f, 0.33f * 79.0f },
        { { 10.0f, -10.0f }, 79.0f, -79.0f },         // burst: piles on the square's edge
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.p.mid) + "/" + juce::String (r.p.side));
        const auto dot = gonioDot (r.p, k, f);
        EXPECT_NEAR (dot.x - f.cx, r.dx, 1e-3);
        EXPECT_NEAR (dot.y - f.cy, r.dy, 1e-3);
    }
}

//==============================================================================
TEST (DisplayMathEyes, ShapePerWidth)
{
    struct Row { float width; float lo, hi, d, spread, amp; int leftX, rightX; };
    // The width splits into lo, its part from 0 to 1, and hi, its part above 1, held to 2. hi
    // moves each eye outwards by 55 per unit and widens the spread, while amp is 18 + 34 * lo + 30
    // * hi. A width of 1.5 gives d = 143.5 + 27.5 = 171 and amp = 18 + 34 + 15 = 67. NaN ends up
    // like a width of 0.
    const Row rows[] = {
        { 1.0f, 1.0f, 0.0f, 143.5f, 0.4f, 52.0f, 160, 816 },
        { 0.0f, 0.0f, 0.0f, 143.5f, 0.4f, 18.0f, 160, 816 },
        { 0.5f, 0.5f, 0.0f, 143.5f, 0.4f, 35.0f, 160, 816 },
        { 1.5f, 1.0f, 0.5f, 171.0f, 0.9f, 67.0f, 133, 844 }, // 132.5 and 843.5 round away from zero
        { 3.0f, 1.0f, 2.0f, 253.5f, 2.4f, 112.0f, 50, 926 },
        { 7.0f, 1.0f, 2.0f, 253.5f, 2.4f, 112.0f, 50, 926 },
        { -1.0f, 0.0f, 0.0f, 143.5f, 0.4f, 18.0f, 160, 816 },
        { nanF, 0.0f, 0.0f, 143.5f, 0.4f, 18.0f, 160, 816 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.width);
        const auto s = eyesShape (r.width);
        EXPECT_FLOAT_EQ (s.lo, r.lo);
        EXPECT_FLOAT_EQ (s.hi, r.hi);
        EXPECT_FLOAT_EQ (s.d, r.d);
        EXPECT_FLOAT_EQ (s.xL, 816.0f - r.d);
        EXPECT_FLOAT_EQ (s.xR, 816.0f + r.d);
        EXPECT_FLOAT_EQ (s.spread, r.spread);
        EXPECT_FLOAT_EQ (s.amp, r.amp);
        // With hi at 0 the images, each 656 wide, meet exactly at the centre: 160 + 656 = 816.
        // Above that a gap opens between them.
        EXPECT_EQ (leftEyeDest (s), juce::Rectangle<int> (r.leftX, 4, 656, 471));
        EXPECT_EQ (rightEyeDest (s), juce::Rectangle<int> (r.rightX, 4, 656, 471));
        EXPECT_EQ (openLayerShown (s), r.lo > 0.001f);
    }
}

TEST (DisplayMathEyes, BellsPeakAtTheEyes)
{
    const auto s = eyesShape (1.0f);
    // The bell is a sum of two, one per eye. At the left eye its own gives 1, and the other, 2 *
    // 143.5 = 287 away, adds about 0.34.
    EXPECT_NEAR (eyesBell (s.xL, s), 1.0 + std::exp (-14.0 * std::pow (287.0 / 1632.0, 2) / 0.4), 1e-7);
    EXPECT_GT (eyesBell (s.xL, s), eyesBell (0.0, s));
    EXPECT_NEAR (eyesBell (s.xL, s), eyesBell (s.xR, s), 1e-9);
    // Wider images give wider bells.
    EXPECT_GT (eyesBell (0.0, eyesShape (3.0f)), eyesBell (0.0, s));
}

TEST (DisplayMathEyes, FastFieldMatchesTheFormula)
{
    struct Row { double clock, red; float width; };
    // The clock of 40000 is there for precision: neighbouring floats are 1/256 apart at that size,
    // so rounding the clock to float could show up against the tolerance below.
    const Row rows[] = { { 0.0, 0.0, 1.0f }, { 1.7, 0.5, 0.0f }, { 123.4, 1.0, 3.0f },
                         { 40000.0, 0.3, 1.4f }, { 0.033333335, 0.25, 0.5f } };
    // The field is stored line after line with wavePoints values each; point k stands for x = 8 *
    // k.
    std::vector<float> field ((size_t) (waveLines * wavePoints));
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.clock);
        const auto s = eyesShape (r.width);
        waveField (r.clock, r.red, s, field.data());
        double worst = 0.0;
        for (int line = 0; line < waveLines; ++line)
            for (int k = 0; k < wavePoints; ++k)
                worst = std::max (worst, std::abs ((double) field[(size_t) (line * wavePoints + k)]
                                                   - waveY (line, 8.0 * k, r.clock, r.red, s)));
        EXPECT_LT (worst, 1e-3);
    }
}

TEST (DisplayMathEyes, AlertTurnsTheRightHalfOver)
{
    const auto s = eyesShape (2.0f);
    const double clock = 0.9;
    for (int line : { 3, 12, 20, 30 })
    {
        SCOPED_TRACE (line);
        const double t = line / 33.0 - 0.5;
        const double y0 = 230.0 + 460.0 * 0.9 * t;
        // The 8 x wave part is the same in both states; waveY at red 0.5 on the
        // far right has flip ~ 0, which leaves it alone.
        for (double x : { 1400.0, 1632.0 })
        {
            const double plain = waveY (line, x, clock, 0.5, s) - y0;
            // With the shared part removed, what is left is the part the alert turns over, so red
            // 0 and red 1 must give opposite values.
            const double rest = waveY (line, x, clock, 0.0, s) - y0 - plain;
            const double alert = waveY (line, x, clock, 1.0, s) - y0 - plain;
            // The tolerance grows with the deflection, but does not drop below 1e-3 when that is
            // near zero.
            EXPECT_NEAR (alert, -rest, 1e-3 * (1.0 + std::abs (rest)));
        }
        // Left of the centre the alert changes nothing.
        for (double x : { 0.0, 200.0 })
            EXPECT_NEAR (waveY (line, x, clock, 1.0, s), waveY (line, x, clock, 0.0, s), 0.01);
    }
    // At rest the lines lie on their rest heights wherever the bells vanish.
    EXPECT_NEAR (waveY (0, 0.0, 0.0, 0.0, eyesShape (0.0f)), 230.0 - 207.0, 1.0);
}

TEST (DisplayMathEyes, LineColours)
{
    struct Row { int line; float red; juce::uint8 r, g, b, a; };
    // Red blends linearly from (90, 180, 255) to (255, 50, 50): at 0.2 that is 90 + 33, 180 - 26
    // and 255 - 41. At 2.0 the sums leave the range, 420 and -80 among them, and must clamp rather
    // than wrap. Alpha depends on the line alone.
    const Row rows[] = {
        { 16, 0.0f, 90, 180, 255, 127 },
        { 16, 1.0f, 255, 50, 50, 127 },
        { 0, 0.0f, 90, 180, 255, 31 },   // edges: e = 0.05
        { 33, 0.2f, 123, 154, 214, 31 },
        { 16, 2.0f, 255, 0, 0, 127 },    // over the top: channels clamp
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.line) + " red " + juce::String (r.red));
        const auto c = waveColour (r.line, r.red);
        EXPECT_EQ (c.getRed(), r.r);
        EXPECT_EQ (c.getGreen(), r.g);
        EXPECT_EQ (c.getBlue(), r.b);
        EXPECT_EQ (c.getAlpha(), r.a);
    }
}

TEST (DisplayMathEyes, BannerBlinkAndStrip)
{
    for (int tick = 0; tick < 30; ++tick)
    {
        SCOPED_TRACE (tick);
        // Ticks 0 to 17 show the banner, 18 of 30; with 30 ticks a second that is 0.6 s on and 0.4
        // s off.
        EXPECT_EQ (bannerShown (true, tick), tick <= 17);
        EXPECT_FALSE (bannerShown (false, tick));
    }
    EXPECT_EQ (bannerRect (840, 230), juce::Rectangle<float> (0, 200, 840, 30));
    // In an area lower than the strip's 30, the strip shrinks to fit instead of starting above the
    // top edge.
    EXPECT_EQ (bannerRect (840, 20), juce::Rectangle<float> (0, 0, 840, 20));

    EXPECT_FALSE (eyesRed (0.5f));
    EXPECT_TRUE (eyesRed (0.5001f));
}

//==============================================================================
TEST (DisplayMathTick, DisplayFlags)
{
    struct Row { float c; bool signal, latch, protect, limitingActive; bool alert, latched, limiting; };
    // An alert needs both a signal and a value strictly below 0, which NaN is not. The latch
    // passes through unchanged, so it outlasts the signal that set it.
    const Row rows[] = {
        { 0.0f, true, false, false, false, false, false, false },   // exactly 0: no alert
        { -0.01f, true, true, false, false, true, true, false },
        { -0.5f, false, true, false, false, false, true, false },   // no signal, no alert
        { nanF, true, false, false, false, false, false, false },
        { 0.5f, true, false, false, true, false, false, false },    // protection off hides limiting
        { 0.5f, true, false, true, true, false, false, true },
        { 0.5f, true, false, true, false, false, false, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.c);
        const auto f = displayFlags (r.c, r.signal, r.latch, r.protect, r.limitingActive);
        EXPECT_EQ (f.alert, r.alert);
        EXPECT_EQ (f.negLatched, r.latched);
        EXPECT_EQ (f.limiting, r.limiting);
    }
}

TEST (DisplayMathTick, EyesSmoothingAndClock)
{
    // Redness passes one half at the third tick of an alert.
    float red = 0.0f;
    // Each tick covers a quarter of the distance left to 1: 0.25, then 0.25 + 0.1875, then 0.4375
    // + 0.140625.
    const float expected[] = { 0.25f, 0.4375f, 0.578125f };
    for (int k = 0; k < 3; ++k)
    {
        red = smoothTowards (red, 1.0f, eyesRedCoeff);
        EXPECT_FLOAT_EQ (red, expected[k]);
        EXPECT_EQ (eyesRed (red), k == 2);
    }

    float width = 1.0f;
    width = smoothTowards (width, 3.0f, eyesWidthCoeff);
    // One step covers 0.22 of the distance: 1 + 0.22 * 2.
    EXPECT_FLOAT_EQ (width, 1.44f);

    // With the flag set the target is 1 and the width passed in is ignored.
    EXPECT_EQ (eyesWidthTarget (true, 2.5f), 1.0f);
    EXPECT_EQ (eyesWidthTarget (false, 2.5f), 2.5f);
    EXPECT_EQ (tickSeconds, 0.033333335f);

    int tick = 0;
    // 31 steps go past the wrap: 29 is followed by 0, then by 1. The banner's blink counts on this
    // 30-tick cycle.
    for (int k = 1; k <= 31; ++k)
    {
        tick = nextTick (tick);
        EXPECT_EQ (tick, k % 30);
    }
}
