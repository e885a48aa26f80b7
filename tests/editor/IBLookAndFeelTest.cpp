/*
 * Calls IBLookAndFeel's drawing methods directly on small in-memory images and compares single
 * pixels with the colours expected there. The draw helpers build a fresh look and feel and
 * component for each picture, so no state passes between rows. Hover and press are plain arguments
 * for the switch and button, but the combo box is asked for its own mouse state, which is why one
 * test needs a window and a moving pointer. Many expected colours are taken from ibcol, whose
 * values the last test pins.
 */
#include "editor/EditorTestSupport.h"

#include "editor/IBLookAndFeel.h"
#include "editor/Palette.h"

#include <cmath>
#include <optional>

namespace
{
// The knob sweeps 270 degrees, from 225 to 495 degrees clockwise from the top. Its midpoint is 2
// pi, so a slider position of 0.5 points straight up, which the rows below rely on.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

// Point at radius r and angle a (radians, clockwise, 0 up) round (cx, cy).
juce::Point<int> polar (float cx, float cy, float r, float a)
{
    // With 0 at the top and y growing downwards, sine gives x and minus cosine gives y. Rounding
    // down yields the pixel that contains the point, even for negative coordinates.
    return { (int) std::floor (cx + r * std::sin (a)), (int) std::floor (cy - r * std::cos (a)) };
}

// The arc colour travels as the slider's "arc" property, and without a value the property stays
// unset so that the default accent shows. It is stored as a signed int: 0xff40ff40 becomes a
// negative number with the same bits.
juce::Image drawKnob (int size, float sliderPos, std::optional<juce::uint32> arc)
{
    IBLookAndFeel lnf;
    juce::Slider slider;
    slider.setSize (size, size);
    if (arc)
        slider.getProperties().set ("arc", (int) *arc);

    auto img = edtest::blackImage (size, size);
    juce::Graphics g (img);
    lnf.drawRotarySlider (g, 0, 0, size, size, sliderPos, startAngle, endAngle, slider);
    return img;
}

// Knob geometry for a square knob of the given size drawn at the origin.
struct KnobGeometry
{
    // Repeats the proportions the knob is drawn with, so a change there must be made here too. For
    // size 100: c = 50, R = 46, L = 5.98, A = 43.01 and K = 32.2.
    explicit KnobGeometry (int size)
        : c ((float) size / 2.0f), R ((float) (size - 8) / 2.0f), L (0.13f * R), A (R - L / 2.0f), K (0.7f * R) {}
    // Members are initialised in declaration order, and L, A and K are computed from R, so R has
    // to stay ahead of them.
    float c, R, L, A, K;
};
} // namespace

TEST (IBLookAndFeelKnob, ArcTrackAndPointerColoursAtKnownPoints)
{
    const KnobGeometry k (100);
    const juce::Colour track (0xff2a2d34u), pointer (0xffeef0ffu);
    const float top = juce::MathConstants<float>::twoPi;

    struct Row
    {
        const char* what;
        std::optional<juce::uint32> arc;
        float sliderPos;
        float radius;
        float angle;
        juce::Colour expected;
        int tolerance;
    };
    // At 0.5 the arc ends at the top, so the samples 0.4 pi (72 degrees) to either side fall one
    // on the arc and one on the bare track, both well inside the sweep. Pointer samples sit at
    // 0.67 K, about 21.6 px from the centre, which is inside the body and away from the arc.
    const Row rows[] = {
        { "no property: arc in the accent", std::nullopt, 1.0f, k.A, top, ibcol::ice, 8 },
        { "property colour is used for the arc", 0xff40ff40u, 1.0f, k.A, top, juce::Colour (0xff40ff40u), 8 },
        { "arc ends at the value, track beyond it", std::nullopt, 0.5f, k.A, top + 0.4f * juce::MathConstants<float>::pi, track, 8 },
        { "arc covers up to the value", std::nullopt, 0.5f, k.A, top - 0.4f * juce::MathConstants<float>::pi, ibcol::ice, 8 },
        { "at the minimum the top shows only the track", std::nullopt, 0.0f, k.A, top, track, 8 },
        { "at the minimum a dot marks the start", std::nullopt, 0.0f, k.A, startAngle, ibcol::ice, 12 },
        { "at the minimum the pointer lies on the start angle", std::nullopt, 0.0f, 0.67f * k.K, startAngle, pointer, 24 },
        { "at the maximum the pointer lies on the end angle", std::nullopt, 1.0f, 0.67f * k.K, endAngle, pointer, 24 },
        { "pointer at the value angle", std::nullopt, 0.5f, 0.67f * k.K, top, pointer, 24 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto img = drawKnob (100, row.sliderPos, row.arc);
        const auto p = polar (k.c, k.c, row.radius, row.angle);
        EXPECT_COLOUR_NEAR (img.getPixelAt (p.x, p.y), row.expected, row.tolerance);
    }

    // The pointer turns with the value: where it stood at the minimum there is knob body at the maximum.
    const auto p = polar (k.c, k.c, 0.67f * k.K, startAngle);
    EXPECT_GT (edtest::colourDistance (drawKnob (100, 1.0f, std::nullopt).getPixelAt (p.x, p.y), pointer), 60);
}

TEST (IBLookAndFeelKnob, GlowUsesItsOwnAlphaWhateverThePropertysAlpha)
{
    // Inside the two widest glow strokes but outside the arc, track and body:
    // two layers of red at 0x1a over black.
    const KnobGeometry k (200);
    // For size 200 this radius is 89.76 - 12.48 = 77.28, between the body's edge at 67.2 and the
    // arc's inner edge at 83.52.
    const auto p = polar (k.c, k.c, k.A - 1.0f * k.L, juce::MathConstants<float>::twoPi);
    // 0x1a is 26, so one layer covers about 0.102 and two cover 1 - 0.898 squared, about 0.194.
    // Over black that makes a red of 49.
    const float a = 26.0f / 255.0f;
    const auto expected = juce::Colour ((juce::uint8) std::lround (255.0f * (1.0f - (1.0f - a) * (1.0f - a))), 0, 0);

    for (juce::uint32 arc : { 0xffff0000u, 0x80ff0000u, 0x10ff0000u })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) arc).toStdString());
        EXPECT_COLOUR_NEAR (drawKnob (200, 1.0f, arc).getPixelAt (p.x, p.y), expected, 5);
    }
}

TEST (IBLookAndFeelKnob, BoundsOfEightPixelsOrLessDrawNothing)
{
    // The knob's radius is (size - 8) / 2, so these sizes give 0, -1 and -4: there is no positive
    // radius left to draw with.
    for (int size : { 8, 6, 0 })
    {
        SCOPED_TRACE (size);
        IBLookAndFeel lnf;
        juce::Slider slider;
        // Starts fully transparent, unlike the black images elsewhere, so that even black paint
        // would be counted.
        juce::Image img (juce::Image::ARGB, 12, 12, true);
        {
            juce::Graphics g (img);
            lnf.drawRotarySlider (g, 2, 2, size, size, 0.5f, startAngle, endAngle, slider);
        }
        int painted = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                painted += img.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (painted, 0);
    }
}

namespace
{
// Hover and press go straight to the drawing call, while on or off has to be set on the button
// because it is read from there.
juce::Image drawSwitch (int w, int h, bool on, bool highlighted, bool down)
{
    IBLookAndFeel lnf;
    juce::ToggleButton button;
    button.setSize (w, h);
    button.setToggleState (on, juce::dontSendNotification);
    auto img = edtest::blackImage (w, h);
    juce::Graphics g (img);
    lnf.drawToggleButton (g, button, highlighted, down);
    return img;
}
} // namespace

TEST (IBLookAndFeelSwitch, TrackThumbAndHaloByState)
{
    const juce::Colour onThumb (0xffeaf6ffu), offThumb (0xff8b909bu), hoverThumb (0xffa0a5aeu);
    // 54 x 30: the track starts at (4, 3); thumb centres (16, 15) off and (38, 15) on.
    const auto onTrackAt16 = juce::Colour (0xff1b4f8cu).interpolatedWith (ibcol::ice2, (16.5f - 4.0f) / 46.0f);
    // The halo is ice2 at alpha 0x59, about 35 percent, which over black comes to roughly (16, 44,
    // 89).
    const auto halo = juce::Colours::black.interpolatedWith (ibcol::ice2, 0x59 / 255.0f);

    struct Row
    {
        const char* what;
        int w, h;
        bool on, highlighted, down;
        int x, y;
        juce::Colour expected;
        int tolerance;
    };
    // Relative to the track's corner the thumb centres are (12, 12) off and (34, 12) on. From (4,
    // 3) that gives (16, 15) and (38, 15); from the overflowing origin (-8, -4) it gives (4, 8)
    // and (26, 8).
    const Row rows[] = {
        { "on: thumb right", 54, 30, true, false, false, 38, 15, onThumb, 6 },
        { "on and hovered: same thumb", 54, 30, true, true, false, 38, 15, onThumb, 6 },
        { "on: blue gradient where the thumb was", 54, 30, true, false, false, 16, 15, onTrackAt16, 8 },
        { "on: halo outside the track", 54, 30, true, false, false, 2, 15, halo, 8 },
        { "off: thumb left", 54, 30, false, false, false, 16, 15, offThumb, 6 },
        { "off and hovered: lighter thumb", 54, 30, false, true, false, 16, 15, hoverThumb, 6 },
        { "off and pressed: down changes nothing", 54, 30, false, false, true, 16, 15, offThumb, 6 },
        { "off: dark track on the right", 54, 30, false, false, false, 38, 15, ibcol::seg, 6 },
        { "off: no halo", 54, 30, false, false, false, 2, 15, juce::Colours::black, 2 },
        // 30 x 16 is smaller than the switch: it overflows, centred, unscaled (origin (-8, -4)).
        { "small, off: thumb centre at (4, 8)", 30, 16, false, false, false, 4, 8, offThumb, 6 },
        { "small, on: thumb centre at (26, 8)", 30, 16, true, false, false, 26, 8, onThumb, 6 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto img = drawSwitch (row.w, row.h, row.on, row.highlighted, row.down);
        EXPECT_COLOUR_NEAR (img.getPixelAt (row.x, row.y), row.expected, row.tolerance);
    }
}

TEST (IBLookAndFeelSwitch, PressingDrawsExactlyTheSamePicture)
{
    for (bool on : { false, true })
        for (bool highlighted : { false, true })
        {
            SCOPED_TRACE ((on ? "on" : "off") + std::string (highlighted ? ", hovered" : ""));
            const auto up = drawSwitch (54, 30, on, highlighted, false);
            const auto down = drawSwitch (54, 30, on, highlighted, true);
            // Counts any difference at all, with no tolerance, over the whole picture and not only
            // at the thumb.
            int differing = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 54; ++x)
                    differing += up.getPixelAt (x, y) != down.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
}

TEST (IBLookAndFeelButton, PillFillAndOutlineByState)
{
    const juce::Colour upFill (0xff1d2027u), downFill (0xff2a2e37u);

    struct Row
    {
        const char* what;
        bool highlighted, down;
        juce::Colour fill, outline;
    };
    // The two flags act separately: down selects the fill and highlighted selects the outline, so
    // all four combinations are listed.
    const Row rows[] = {
        { "idle", false, false, upFill, ibcol::edge },
        { "hovered", true, false, upFill, ibcol::ice },
        { "pressed", false, true, downFill, ibcol::edge },
        { "pressed and hovered", true, true, downFill, ibcol::ice },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        IBLookAndFeel lnf;
        juce::TextButton button ("RESET");
        button.setSize (62, 24);
        // The button's own colour is ignored.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        auto img = edtest::blackImage (62, 24);
        {
            juce::Graphics g (img);
            lnf.drawButtonBackground (g, button, juce::Colours::red, row.highlighted, row.down);
        }
        EXPECT_COLOUR_NEAR (img.getPixelAt (31, 12), row.fill, 3);
        // The 1 px outline sits on y = 1: half of it falls into row 0, over black.
        EXPECT_COLOUR_NEAR (img.getPixelAt (31, 0), juce::Colours::black.interpolatedWith (row.outline, 0.5f), 14);
        // Corner size is half the height: the corners are round, not square.
        EXPECT_COLOUR_NEAR (img.getPixelAt (2, 2), juce::Colours::black, 2);
        // The mirror image of (2, 2) in a 62 x 24 button: 61 - 2 = 59 and 23 - 2 = 21.
        EXPECT_COLOUR_NEAR (img.getPixelAt (59, 21), juce::Colours::black, 2);
    }
}

TEST (IBLookAndFeelButton, TextFontIsBoldAndAtMostTwelvePixels)
{
    // The expected height is 0.45 of the button's, capped at 12. A height of 24 gives 10.8, while
    // 27 would give 12.15 and is the first row to meet the cap.
    const std::pair<int, float> rows[] = { { 20, 9.0f }, { 27, 12.0f }, { 40, 12.0f }, { 10, 4.5f }, { 24, 10.8f } };
    IBLookAndFeel lnf;
    juce::TextButton button;
    for (const auto& [height, expected] : rows)
    {
        SCOPED_TRACE (height);
        const auto font = lnf.getTextButtonFont (button, height);
        EXPECT_NEAR (font.getHeight(), expected, 1.0e-4f);
        EXPECT_TRUE (font.isBold());
    }
}

TEST (IBLookAndFeelComboBox, FillArrowAndIdleOutline)
{
    IBLookAndFeel lnf;
    // This box is never put on the desktop, so no pointer can be over it and the outline stays
    // idle.
    juce::ComboBox box;
    box.setSize (164, 30);
    auto img = edtest::blackImage (164, 30);
    {
        juce::Graphics g (img);
        lnf.drawComboBox (g, 164, 30, true, 0, 0, 164, 30, box);
    }

    struct Row
    {
        const char* what;
        int x, y;
        juce::Colour expected;
    };
    const Row rows[] = {
        { "dark fill", 80, 15, juce::Colour (0xff0f1013u) },
        { "arrow, dim, pointing down", 148, 14, ibcol::dim },
        { "below the arrow's tip", 148, 20, juce::Colour (0xff0f1013u) },
        { "idle outline along the top", 80, 0, ibcol::edge },
        { "idle outline along the left", 0, 15, ibcol::edge },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_COLOUR_NEAR (img.getPixelAt (row.x, row.y), row.expected, 6);
    }
}

TEST (IBLookAndFeelComboBox, TextLabelPlacedInsideWithThirteenPixelFont)
{
    // Declared before the box so that it is destroyed after it, even when an assertion leaves the
    // test early.
    IBLookAndFeel lnf;
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.setBounds (0, 0, 164, 30); // lays out its label through the look and feel

    const auto font = lnf.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FALSE (font.isBold());

    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    // The label ends at x = 140, which leaves the last 24 px of the box free for the arrow,
    // centred near x = 148.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 0, 130, 30));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);

    box.setLookAndFeel (nullptr);
}

TEST (IBLookAndFeelComboBox, OutlineTurnsToAccentWithTheMouseOverItsLabel)
{
    // Needs a real pointer over a real window: move the X pointer and let
    // the window see it.
    IBLookAndFeel lnf;
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);
    box.addItem ("Default", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    // Covers x 100 to 264 and y 100 to 130 on the screen, so the point (20, 20) used later lies
    // clear of it.
    box.setBounds (100, 100, 164, 30);
    box.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    box.setVisible (true);

    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);

    // Keep nudging the pointer while the message loop runs: a window that
    // was mapped after the pointer moved sees no motion until the next move.
    auto moveUntil = [] (juce::Point<int> target, const std::function<bool()>& condition) {
        // The target shifts by one pixel on every other round, so that each call is a real
        // movement. The condition is tested before each nudge, and after 300 rounds of 10 ms,
        // about three seconds, the helper gives up and reports the final state.
        for (int i = 0; i < 300 && ! condition(); ++i)
        {
            juce::Desktop::setMousePosition (target.translated (i % 2, 0));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return condition();
    };

    const auto overLabel = label->getScreenBounds().getCentre();
    // A display that never moves its pointer says nothing about the drawing, so the test is
    // skipped instead of failed.
    if (! moveUntil (overLabel, [&] { return label->isMouseOver(); }))
    {
        box.setLookAndFeel (nullptr);
        GTEST_SKIP() << "the display does not move its pointer";
    }

    auto draw = [&] {
        auto img = edtest::blackImage (164, 30);
        juce::Graphics g (img);
        lnf.drawComboBox (g, 164, 30, false, 0, 0, 0, 0, box);
        return img.getPixelAt (80, 0);
    };

    // Passing true counts child components as well. The label covers most of the box and takes the
    // pointer, so a hover check on the box alone would miss it.
    EXPECT_TRUE (box.isMouseOver (true));
    EXPECT_FALSE (box.isMouseOver (false)) << "the pointer should be over the label, not the box itself";
    // The hover outline is ice at alpha 0xb2, about 70 percent, which over black comes to roughly
    // (64, 140, 178).
    EXPECT_COLOUR_NEAR (draw(), juce::Colours::black.interpolatedWith (ibcol::ice, 0xb2 / 255.0f), 6);

    // The result is not needed here: if the pointer stayed on the box, the colour check that
    // follows would fail.
    moveUntil ({ 20, 20 }, [&] { return ! box.isMouseOver (true); });
    EXPECT_COLOUR_NEAR (draw(), ibcol::edge, 6);

    box.setLookAndFeel (nullptr);
}

TEST (IBLookAndFeelColours, PaletteAndColourSettingsHoldTheirValues)
{
    // The pixel tests compare against ibcol itself, so a wrong palette entry
    // would pass them: pin the values here.
    struct Row
    {
        const char* what;
        juce::Colour actual;
        juce::uint32 expected;
    };

    IBLookAndFeel lnf;
    // Expected values are written out as numbers, never as ibcol names, so an altered palette
    // entry cannot match itself. Some settings share a palette colour: the popup highlight
    // 0x992f7dff is ice2 with alpha 0x99. Changing such a colour on purpose may mean updating
    // several rows.
    const Row rows[] = {
        { "ibcol::panel", ibcol::panel, 0xff17191eu },
        { "ibcol::edge", ibcol::edge, 0xff272a31u },
        { "ibcol::txt", ibcol::txt, 0xffd8dbe2u },
        { "ibcol::dim", ibcol::dim, 0xff7a808cu },
        { "ibcol::ice", ibcol::ice, 0xff5cc8ffu },
        { "ibcol::ice2", ibcol::ice2, 0xff2f7dffu },
        { "ibcol::yellow", ibcol::yellow, 0xfff5c542u },
        { "ibcol::red", ibcol::red, 0xffff3b3bu },
        { "ibcol::seg", ibcol::seg, 0xff22252cu },

        { "popup menu background", lnf.findColour (juce::PopupMenu::backgroundColourId), 0xff15171bu },
        { "popup menu text", lnf.findColour (juce::PopupMenu::textColourId), 0xffd8dbe2u },
        { "popup menu highlight", lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId), 0x992f7dffu },
        { "popup menu section header", lnf.findColour (juce::PopupMenu::headerTextColourId), 0xff5cc8ffu },
        { "combo box text", lnf.findColour (juce::ComboBox::textColourId), 0xffd8dbe2u },
        { "text button text, off", lnf.findColour (juce::TextButton::textColourOffId), 0xffd8dbe2u },
        { "text button text, on", lnf.findColour (juce::TextButton::textColourOnId), 0xffd8dbe2u },
        { "dialog background", lnf.findColour (juce::AlertWindow::backgroundColourId), 0xff17191eu },
        { "dialog text", lnf.findColour (juce::AlertWindow::textColourId), 0xffd8dbe2u },
        { "text editor background", lnf.findColour (juce::TextEditor::backgroundColourId), 0xff0f1013u },
        { "text editor text", lnf.findColour (juce::TextEditor::textColourId), 0xffd8dbe2u },
        { "text editor outline", lnf.findColour (juce::TextEditor::outlineColourId), 0xff272a31u },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (row.actual.getARGB(), row.expected) << edtest::describe (row.actual);
    }

    // Everything else stays the base's dark scheme.
    const juce::LookAndFeel_V4 base;
    // The casts give the list a single element type, since each ID comes from a different class's
    // enum. Comparing with a plain LookAndFeel_V4 avoids writing down JUCE's own default colours.
    for (const int id : { (int) juce::ComboBox::backgroundColourId, (int) juce::TextButton::buttonColourId,
                          (int) juce::Slider::thumbColourId, (int) juce::Label::textColourId })
    {
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        EXPECT_EQ (lnf.findColour (id), base.findColour (id));
    }
}
