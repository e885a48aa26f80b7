#include "editor/EditorRender.h"
#include "editor/EditorTestSupport.h"

#include "editor/IBLookAndFeel.h"
#include "editor/KnobRepaint.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A knob as the panel sets it up, on a backdrop of its own.
struct Stage final : juce::Component
{
    IBLookAndFeel lnf;
    juce::Slider knob;
    std::vector<juce::Rectangle<int>> asked; // what the knob asks to have repainted

    Stage()
    {
        setLookAndFeel (&lnf);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        knob.setRange (0.0, 3.0);
        knob.setCachedComponentImage (new KnobRepaint (knob));
        addAndMakeVisible (knob);
        setBounds (0, 0, 180, 170);
        setVisible (true);
        knob.setBounds (20, 20, 140, 130);
        setCachedComponentImage (new qztest::RepaintLog (*this, asked));
    }
    ~Stage() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101216u), 0.0f, 0.0f, juce::Colour (0xff2a3040u), 180.0f, 170.0f, false));
        g.fillAll();
    }

    // The stage as the window paints it at this scale, within the areas
    // (the stage's units), into picture; all of it without areas.
    void paintInto (juce::Image& picture, float scale, const std::vector<juce::Rectangle<int>>* areas = nullptr)
    {
        juce::RectangleList<int> clip;
        if (areas == nullptr)
            clip.add (picture.getBounds());
        else
            for (const auto& a : *areas)
                clip.add ((a.toFloat() * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds()));
        qztest::paintAsPeer (*this, picture, {}, clip, scale);
    }
};

juce::Image blank (const Stage& s, float scale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt ((float) s.getWidth() * scale), juce::roundToInt ((float) s.getHeight() * scale),
                        true, juce::SoftwareImageType());
}

// The first pixel where two pictures differ, or none.
std::string firstDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (da.width * da.pixelStride)) != 0)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return "at (" + std::to_string (x) + ", " + std::to_string (y) + "): " + edtest::describe (a.getPixelAt (x, y))
                           + " kept, " + edtest::describe (b.getPixelAt (x, y)) + " drawn whole";
    return {};
}

int areaOf (const std::vector<juce::Rectangle<int>>& areas)
{
    juce::RectangleList<int> list;
    for (const auto& a : areas)
        list.add (a);
    int n = 0;
    for (const auto& r : list)
        n += r.getWidth() * r.getHeight();
    return n;
}
} // namespace

// A turned knob repainted only where it asks gives, pixel for pixel, the
// knob drawn whole: along slow turns both ways, to and from the minimum's
// dot, through the arc's vertices and in jumps, at the window's scales.
TEST (KnobRepaint, RepaintedPartsGiveTheWholeKnob)
{
    std::vector<double> values;
    for (double v = 0.0; v <= 3.0; v += 0.017)
        values.push_back (v);
    for (double v = 3.0; v >= 0.0; v -= 0.0231)
        values.push_back (v);
    for (const double v : { 0.0, 0.0004, 0.0, 1.5, 1.5001, 1.4999, 3.0, 0.0, 2.2, 0.7, 3.0, 2.9999 })
        values.push_back (v);
    juce::Random random (11);
    for (int i = 0; i < 60; ++i)
        values.push_back (3.0 * random.nextDouble());

    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("scale " + std::to_string (scale));
        Stage stage;
        stage.knob.setValue (1.0, juce::dontSendNotification);
        auto kept = blank (stage, scale);
        stage.paintInto (kept, scale);
        stage.asked.clear();

        int steps = 0, narrowSteps = 0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            const double v = values[i];
            stage.knob.setValue (v, juce::dontSendNotification);
            if (stage.asked.empty())
                continue;
            // Now and then two turns come before the window paints.
            if (i % 5 == 3)
                continue;
            ++steps;
            const int knobArea = stage.knob.getWidth() * stage.knob.getHeight();
            narrowSteps += areaOf (stage.asked) < knobArea / 2 ? 1 : 0;
            stage.paintInto (kept, scale, &stage.asked);
            stage.asked.clear();

            auto whole = blank (stage, scale);
            stage.paintInto (whole, scale);
            const auto difference = firstDifference (kept, whole);
            ASSERT_TRUE (difference.empty()) << "after the value " << v << ", " << difference;
        }
        // The slow turns, most of the steps, repaint less than half of the knob.
        EXPECT_GT (narrowSteps, steps / 2);
    }
}

// Whatever else changes, the knob is repainted whole.
TEST (KnobRepaint, OtherChangesRepaintTheWholeKnob)
{
    struct Row
    {
        const char* what;
        void (*change) (Stage&);
    };
    const Row rows[] = {
        { "its arc colour and value together",
          [] (Stage& s) {
              s.knob.getProperties().set (IBLookAndFeel::arcProperty, (int) 0xffffcc00u);
              s.knob.setValue (2.0, juce::dontSendNotification);
          } },
        { "a look and feel of another kind",
          [] (Stage& s) {
              static juce::LookAndFeel_V4 plain;
              s.knob.setLookAndFeel (&plain);
              s.asked.clear();
              s.knob.setValue (2.0, juce::dontSendNotification);
              s.knob.setLookAndFeel (nullptr);
          } },
        { "its rotary range and value together",
          [] (Stage& s) {
              s.knob.setRotaryParameters (0.0f, 5.0f, true);
              s.knob.setValue (2.0, juce::dontSendNotification);
          } },
        { "a repaint with the value unchanged", [] (Stage& s) { s.knob.repaint(); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Stage stage;
        stage.knob.setValue (1.0, juce::dontSendNotification);
        stage.asked.clear();
        row.change (stage);
        const auto& areas = stage.asked;
        EXPECT_TRUE (std::any_of (areas.begin(), areas.end(), [&] (const auto& a) { return a.contains (stage.knob.getBounds()); }));
    }
}
