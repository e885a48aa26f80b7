/*
 * Paints the window's buttons, switches, combo boxes, knobs and listen selector in one dark style
 * with glowing accents. JUCE calls the draw methods with the component and its current state, and
 * each paints from back to front, so the order of the fills matters. Knobs take their accent from
 * a property on the slider and their proportions from the knob geometry helper. The constructor's
 * colours serve the widgets and windows that JUCE draws itself.
 */
#include "editor/IBLookAndFeel.h"

#include "editor/KnobMath.h"
#include "editor/Palette.h"

#include <algorithm>

const juce::Identifier IBLookAndFeel::arcProperty { "arc" };

IBLookAndFeel::IBLookAndFeel()
{
    // JUCE looks these up by id when it draws menus, text and dialogs. A colour set on a component
    // itself takes precedence over them.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff15171bu));
    setColour (juce::PopupMenu::textColourId, ibcol::txt);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, ibcol::ice2.withAlpha ((juce::uint8) 0x99));
    setColour (juce::PopupMenu::headerTextColourId, ibcol::ice);
    setColour (juce::ComboBox::textColourId, ibcol::txt);
    setColour (juce::TextButton::textColourOffId, ibcol::txt);
    setColour (juce::TextButton::textColourOnId, ibcol::txt);
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff17191eu));
    setColour (juce::AlertWindow::textColourId, ibcol::txt);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0f1013u));
    setColour (juce::TextEditor::textColourId, ibcol::txt);
    setColour (juce::TextEditor::outlineColourId, ibcol::edge);
}

IBLookAndFeel::~IBLookAndFeel() = default;

juce::Colour IBLookAndFeel::arcColourOf (const juce::Component& c)
{
    // The colour is kept as a signed int, and the cast to unsigned brings back the same bits:
    // opaque red, 0xffff0000, is stored as -65536.
    if (const auto* v = c.getProperties().getVarPointer (arcProperty))
        return juce::Colour ((juce::uint32) static_cast<int> (*v));
    return ibcol::ice;
}

void IBLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                          bool highlighted, bool down)
{
    // The 1 px inset leaves room for the outline, which is stroked half outside the rectangle. The
    // clamp keeps a tiny button from getting a negative size.
    const juce::Rectangle<float> r (1.0f, 1.0f,
                                    (float) std::max (0, b.getWidth() - 2),
                                    (float) std::max (0, b.getHeight() - 2));
    // Half the height as radius makes the ends full half circles: a 30 px high button has a 28 px
    // body and a radius of 14.
    const float corner = r.getHeight() * 0.5f;

    g.setColour (down ? juce::Colour (0xff2a2e37u) : juce::Colour (0xff1d2027u));
    g.fillRoundedRectangle (r, corner);

    g.setColour (highlighted ? ibcol::ice : ibcol::edge);
    g.drawRoundedRectangle (r, corner, 1.0f);
}

juce::Font IBLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font grows with the button up to a cap: 20 px of height gives 9, and from about 27 px on
    // it stays at 12.
    return ibFont (std::min (0.45f * (float) buttonHeight, 12.0f), true);
}

void IBLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool highlighted, bool)
{
    // Fixed-size switch centred in the button; a smaller button lets it overflow.
    const float tx = (float) (b.getWidth() - 46) / 2.0f;
    const float ty = (float) (b.getHeight() - 24) / 2.0f;
    const bool on = b.getToggleState();

    const juce::Rectangle<float> track (tx, ty, 46.0f, 24.0f);

    if (on)
    {
        // The halo reaches 3 px past the track on each side, so 46 by 24 becomes 52 by 30. It is
        // painted first so that the track covers its middle.
        g.setColour (ibcol::ice2.withAlpha ((juce::uint8) 0x59));
        g.fillRoundedRectangle (tx - 3.0f, ty - 3.0f, 52.0f, 30.0f, 15.0f);
        // Only set here, not painted: like the plain colour in the other branch, it is the fill
        // the shared track call below uses.
        g.setGradientFill (juce::ColourGradient::horizontal (juce::Colour (0xff1b4f8cu), tx,
                                                             ibcol::ice2, tx + 46.0f));
    }
    else
    {
        g.setColour (ibcol::seg);
    }

    g.fillRoundedRectangle (track, 12.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (track, 12.0f, 1.0f);

    // The thumb's centre lies 12 px from the track's end: at 12 when off, at 46 - 12 = 34 when on.
    // With a radius of 9 that leaves a 3 px margin.
    const float thumbX = on ? tx + 34.0f : tx + 12.0f;
    const juce::Colour thumb = on ? juce::Colour (0xffeaf6ffu)
                                  : (highlighted ? juce::Colour (0xffa0a5aeu) : juce::Colour (0xff8b909bu));
    g.setColour (thumb);
    g.fillEllipse (thumbX - 9.0f, ty + 12.0f - 9.0f, 18.0f, 18.0f);
}

void IBLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    // The half pixel inset keeps the 1 px outline inside the box, covering whole pixels at scale
    // 1.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1));

    g.setColour (juce::Colour (0xff0f1013u));
    g.fillRoundedRectangle (r, 6.0f);

    // Passing true counts child components, so the edge stays lit while the pointer is over the
    // box's label.
    g.setColour (box.isMouseOver (true) ? ibcol::ice.withAlpha ((juce::uint8) 0xb2) : ibcol::edge);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const float w = (float) width;
    const float midY = (float) height / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (w - 21.0f, midY - 2.5f, w - 11.0f, midY - 2.5f, w - 16.0f, midY + 3.5f);
    g.setColour (ibcol::dim);
    g.fillPath (arrow);
}

juce::Font IBLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return ibFont (13.0f, false);
}

void IBLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 24 px from the right edge, 3 px short of the arrow drawn by drawComboBox. In
    // a 100 px box the text area runs from 10 to 76 and the arrow from 79 to 89.
    label.setBounds (10, 0, box.getWidth() - 34, box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void IBLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const juce::Colour arc = arcColourOf (slider);

    const auto k = ibdisp::knobGeometry (x, y, width, height);
    const float cx = k.cx, cy = k.cy, R = k.R, L = k.L, A = k.A;

    // No room for a knob: even the outline stroke of an empty circle would leave a dot.
    if (R <= 0.0f)
        return;

    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    // The track spans the full sweep with the same radius and thickness as the value arc, which
    // therefore covers it exactly up to the current angle.
    juce::Path track;
    track.addCentredArc (cx, cy, A, A, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (juce::Colour (0xff2a2d34u));
    g.strokePath (track, juce::PathStrokeType (L, joint, cap));

    // At the minimum the value arc is a dot, so the knob still shows its start.
    const float theta = ibdisp::knobAngle (sliderPos, rotaryStartAngle, rotaryEndAngle);
    juce::Path value;
    value.addCentredArc (cx, cy, A, A, 0.0f, rotaryStartAngle, ibdisp::knobArcEnd (theta, rotaryStartAngle), true);

    g.setColour (arc.withAlpha ((juce::uint8) 0x1a));
    // The faint strokes share the value arc's path, and their alpha builds up where they overlap.
    // They go under the solid arc, which would otherwise be tinted.
    for (int i = ibdisp::knobGlowStrokes; i >= 1; --i)
        g.strokePath (value, juce::PathStrokeType (ibdisp::knobStrokeWidth (k, i), joint, cap));
    g.setColour (arc);
    g.strokePath (value, juce::PathStrokeType (L, joint, cap));

    const float K = k.K;
    // The shadow is the body's own circle moved down 3 px; the body painted next hides all but a
    // crescent along the lower rim.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillEllipse (cx - K, cy - K + 3.0f, 2.0f * K, 2.0f * K);

    // A radial gradient from a light point up and left of the centre to a dark one down and right,
    // so the body looks lit from the top left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff42464fu), cx - 0.4f * K, cy - 0.5f * K,
                                             juce::Colour (0xff121418u), cx + 0.6f * K, cy + 0.8f * K, true));
    g.fillEllipse (cx - K, cy - K, 2.0f * K, 2.0f * K);
    g.setColour (juce::Colours::black);
    g.drawEllipse (cx - K, cy - K, 2.0f * K, 2.0f * K, 1.5f);

    const float P = k.P;
    juce::Path pointer;
    // Built upright around the origin, since JUCE measures rotary angles clockwise from twelve
    // o'clock. It must be rotated before it is moved to the centre, or it would swing around the
    // component's corner. On a body of radius 50 it reaches from 46 down to 21 px from the centre.
    pointer.addRoundedRectangle (-P / 2.0f, -0.92f * K, P, 0.5f * K, 1.5f);
    g.setColour (juce::Colour (0xffeef0ffu));
    g.fillPath (pointer, juce::AffineTransform::rotation (theta).translated (cx, cy));
}

void IBLookAndFeel::drawListenSelector (juce::Graphics& g, const ListenSelector& selector)
{
    const auto bounds = selector.getLocalBounds().toFloat();
    const auto mode = selector.getMode();
    const int chosen = ibdisp::listenIndexOf (mode);
    const bool listening = mode != ib::ListenMode::stereo;
    const juce::Colour ink (0xff111111u);

    for (int i = 0; i < ibdisp::listenModes; ++i)
    {
        const auto r = ibdisp::listenSegment (bounds, i);
        const bool on = i == chosen;
        // The chosen segment is lit only outside stereo. In stereo it gets a slightly raised fill
        // and accent text instead, so the caution colour stays reserved for the other modes.
        const bool lit = on && listening;

        g.setColour (lit ? ibcol::yellow : on ? juce::Colour (0xff1d2027u)
                                              : juce::Colour (0xff0f1013u));
        g.fillRoundedRectangle (r, 3.0f);
        // Hover is tested first, so even a lit segment shows the accent edge under the pointer;
        // its fill and text stay as they are.
        g.setColour (selector.hoveredSegment() == i ? ibcol::ice
                     : lit                          ? ibcol::yellow
                     : on                           ? ibcol::ice.withAlpha ((juce::uint8) 0x80)
                                                    : ibcol::edge);
        // Pulled in by half a pixel so that the outline stays within its own segment.
        g.drawRoundedRectangle (r.reduced (0.5f), 3.0f, 1.0f);

        g.setColour (lit ? ink : on ? ibcol::ice
                                    : ibcol::dim);
        g.setFont (ibFont (8.5f, true));
        g.drawText (ibdisp::listenLabel (i), r, juce::Justification::centred, false);
    }

    if (listening)
    {
        const auto tag = ibdisp::listenTag (bounds);
        g.setColour (ibcol::yellow);
        g.fillRoundedRectangle (tag, 3.0f);
        g.setColour (ink);
        g.setFont (ibFont (8.0f, true));
        g.drawText (ibdisp::listenTagText (mode), tag, juce::Justification::centred, false);
    }
}
