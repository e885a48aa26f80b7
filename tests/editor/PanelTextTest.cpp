/*
 * Checks the strings, inks and colour bands shown by the panel, and the glow rectangles around the
 * eyes, without opening a window. Most tests run a table of inputs through functions that take
 * plain values and return a text, a band, or a word with its ink. Text and colour are compared
 * separately, because they can follow different rules for the same input. The tests share no
 * changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "editor/BandName.h"
#include "editor/EyesMath.h"
#include "editor/MeterMath.h"
#include "editor/PanelText.h"
#include "parameters/ParameterText.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace ibdisp;

namespace
{
const float nanF = std::numeric_limits<float>::quiet_NaN();

using edtest::bandName;
} // namespace

TEST (PanelText, CorrelationNumberAndBand)
{
    struct Row
    {
        float v;
        const char* text;
        Band band;
    };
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
        { 0.995f, "+1.00", Band::ice },    // 0.99500000477 as a float
        { 0.005f, "+0.00", Band::yellow }, // 0.00499999989 as a float
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.v);
        EXPECT_EQ (correlationText (r.v), r.text);
        // Bands are compared by name, so a failure prints a readable word.
        EXPECT_STREQ (bandName (bandFor (r.v)), bandName (r.band));
    }
    // NaN is pinned as well: it lands in the same band as 1.0, and its text must not open with a
    // plus sign.
    EXPECT_STREQ (bandName (bandFor (nanF)), "ice");
    EXPECT_FALSE (correlationText (nanF).startsWith ("+"));
}

TEST (PanelText, ReadOuts)
{
    struct WidthRow
    {
        double factor;
        const char* text;
    };
    // 0.125 gives 12.5 and goes down to 12, while 0.375 gives 37.5 and goes up to 38. The
    // correlation number treats its ties differently.
    const WidthRow widths[] = {
        { 1.0, "100 %" }, { 0.0, "0 %" }, { 3.0, "300 %" }, { 1.234, "123 %" }, { 0.125, "12 %" }, { 0.375, "38 %" }, // ties to even, never decimals
    };
    for (const auto& r : widths)
    {
        SCOPED_TRACE (r.factor);
        // The cast keeps 0.125 and 0.375 exact, so both remain true ties as floats.
        EXPECT_EQ (ib::text::widthToText ((float) r.factor), r.text); // the read-out is the parameter's own text
    }

    struct BassRow
    {
        bool on;
        double hz;
        const char* text;
    };
    // Frequencies are rounded to whole hertz: 20.4 reads 20 and 399.6 reads 400. When off, the
    // frequency is not shown.
    const BassRow basses[] = { { true, 120.0, "120 Hz" }, { true, 20.4, "20 Hz" }, { true, 399.6, "400 Hz" }, { false, 120.0, "spento" } };
    for (const auto& r : basses)
    {
        SCOPED_TRACE (r.text);
        const auto w = bassWord (r.on, r.hz);
        EXPECT_EQ (w.text, r.text);
        // The ink stays plain even for "spento"; only the word tells that the bass is off.
        EXPECT_EQ (w.ink, Ink::txt);
    }

    struct OutRow
    {
        bool bypass;
        double db;
        const char* text;
        Ink ink;
    };
    // Levels have one decimal and no plus sign. -0.04 rounds to zero but keeps its minus, and
    // bypass wins over whatever level is set.
    const OutRow outs[] = {
        { false, -3.5, "-3.5 dB", Ink::txt },
        { false, 0.0, "0.0 dB", Ink::txt },
        { false, 6.0, "6.0 dB", Ink::txt },
        { false, 12.0, "12.0 dB", Ink::txt },
        { false, -0.04, "-0.0 dB", Ink::txt },
        { true, -3.5, "BYPASS", Ink::yellow },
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

TEST (PanelText, StatusWordsPerFlagCombination)
{
    struct AlarmRow
    {
        bool alert, latched;
        const char* text;
        Ink ink;
    };
    // All four combinations: the alert decides the word before the latch does, and the latch alone
    // decides the ink.
    const AlarmRow alarms[] = {
        { false, false, "nessuna", Ink::txt },
        { false, true, "rilevata", Ink::red },
        { true, true, "CONTROFASE!", Ink::red },
        { true, false, "CONTROFASE!", Ink::txt }, // alert already reset: no red without the latch
    };
    for (const auto& r : alarms)
    {
        SCOPED_TRACE (juce::String (r.text) + (r.latched ? " latched" : ""));
        const auto w = alarmWord (r.alert, r.latched);
        EXPECT_EQ (w.text, r.text);
        EXPECT_EQ (w.ink, r.ink);
    }

    struct ProtectRow
    {
        bool on, limiting;
        const char* text;
        Ink ink;
    };
    // Limiting changes both word and ink while protection is on: ice when it is idle, yellow when
    // it acts.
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

TEST (PanelText, NonAsciiTextsAreWholeCharacters)
{
    EXPECT_EQ (bannerText().length(), 24);
    // The warning sign takes three bytes in UTF-8 and the other 23 characters one each: 3 + 23 =
    // 26.
    EXPECT_EQ (bannerText().getNumBytesAsUTF8(), (size_t) 26);
    EXPECT_EQ (bannerText()[0], (juce::juce_wchar) 0x26a0);
    EXPECT_TRUE (bannerText().endsWith ("P H A S E   A L E R T"));

    // Twelve characters of "STEREO IMAGE" and two spaces come before the dot, hence index 14. A
    // dot split into two characters would make the length 34 instead of 33.
    EXPECT_EQ (subtitleText().indexOfChar ((juce::juce_wchar) 0xb7), 14);
    EXPECT_EQ (subtitleText().length(), 33);
    EXPECT_EQ (titleText(), "QZ-IMBRA");
}

TEST (PanelText, AlertGlowRingsAroundTheEyes)
{
    const juce::Rectangle<float> eyes (20, 70, 840, 230);
    // Ring 0 is the outermost, and each further ring is 2.5 px tighter.
    const float grows[] = { 10.0f, 7.5f, 5.0f, 2.5f };
    for (int ring = 0; ring < 4; ++ring)
    {
        SCOPED_TRACE (ring);
        const auto r = alertGlowRect (eyes, ring);
        // These sizes are exact as floats, so plain equality is enough.
        EXPECT_EQ (r, eyes.expanded (grows[ring]));
    }
    // An empty rectangle still grows by 10 px on each side, giving a width of 20.
    EXPECT_EQ (alertGlowRect ({ 0, 0, 0, 0 }, 0).getWidth(), 20.0f);
}

//==============================================================================
