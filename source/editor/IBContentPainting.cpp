#include "editor/IBContent.h"

#include "render/ImageReduce.h"
#include "editor/MeterMath.h"
#include "editor/Palette.h"
#include "parameters/ParameterText.h"

namespace
{
juce::Font kerned (float height, bool bold, float kerning)
{
    return ibFont (height, bold).withExtraKerningFactor (kerning);
}

juce::Path titlePath()
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (kerned (26.0f, true, 0.14f), ibdisp::titleText(), 222.0f, 40.0f, 1.0e9f, false);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path shieldPath()
{
    juce::Path p;
    p.startNewSubPath (14.0f, 2.0f);
    p.lineTo (25.0f, 6.0f);
    p.lineTo (25.0f, 14.0f);
    p.cubicTo (25.0f, 21.0f, 20.0f, 26.0f, 14.0f, 28.0f);
    p.cubicTo (8.0f, 26.0f, 3.0f, 21.0f, 3.0f, 14.0f);
    p.lineTo (3.0f, 6.0f);
    p.closeSubPath();
    return p;
}

// The text slot of a status word: left part of its box, 20 px high.
juce::Rectangle<int> wordSlot (juce::Rectangle<int> b, int left, int rightFree)
{
    return { b.getX() + left, b.getY() + 36, std::max (0, b.getWidth() - rightFree), 20 };
}

// The renderer sizes the scratch table of every shape it fills to the
// current clip, so a small shape in a large panel costs as much as a large
// one. Narrowing the clip to an area that holds the shape and its soft edge
// leaves the pixels as they are and saves that work.
template <typename Paint>
void within (juce::Graphics& g, juce::Rectangle<float> area, Paint&& paint)
{
    juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (area.expanded (2.0f).getSmallestIntegerContainer()))
        paint();
}

void drawWord (juce::Graphics& g, const ibdisp::Word& word, juce::Rectangle<int> slot, juce::Justification j)
{
    g.setColour (ibdisp::inkColour (word.ink));
    g.setFont (ibFont (13.5f, false));
    g.drawText (word.text, slot, j, true);
}
} // namespace

void IBContent::box (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title, juce::Colour titleColour) const
{
    within (g, r.toFloat(), [&] {
        g.setColour (ibcol::panel);
        g.fillRoundedRectangle (r.toFloat(), 10.0f);

        g.setColour (ibcol::edge);
        g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f,
                                (float) std::max (0, r.getWidth() - 1), (float) std::max (0, r.getHeight() - 1),
                                10.0f, 1.0f);
    });

    if (title.isNotEmpty())
    {
        g.setColour (titleColour);
        g.setFont (kerned (10.5f, true, 0.18f));
        g.drawText (title,
                    juce::Rectangle<int> (r.getX() + 12, r.getY() + 9, std::max (0, r.getWidth() - 24),
                                          std::min (14, std::max (0, r.getHeight() - 18))),
                    juce::Justification::topLeft, true);
    }
}

void IBContent::paintBackdrop (juce::Graphics& g, bool alertColours) const
{
    // Background.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1c21u), 0.0f, 0.0f,
                                             juce::Colour (0xff101114u), 0.0f, 660.0f, false));
    g.fillAll();

    // Logo, 42 px high at (20, 16).
    // The renderer shrinks an image without averaging, so the logo is first
    // box-filtered to within twice its size on the device, then drawn
    // stretched over the very rectangle the full image would fill.
    if (logo.isValid())
    {
        const juce::Rectangle<float> target (20.0f, 16.0f, 42.0f * (float) logo.getWidth() / (float) logo.getHeight(), 42.0f);
        const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::centred).appliedTo (logo.getBounds().toFloat(), target);
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        g.drawImage (ibdisp::reducedFor (logo, placed.getWidth() * scale, placed.getHeight() * scale), placed,
                     juce::RectanglePlacement::stretchToFit);
    }

    // Title from its glyph outlines: glow strokes, then a gradient fill.
    {
        const juce::Colour base = alertColours ? ibcol::red : ibcol::ice2;
        const juce::Colour light (alertColours ? 0xffffb0a8u : 0xff9fe3ffu);
        const auto path = titlePath();
        const auto bounds = path.getBounds();

        g.setColour (base.withAlpha ((juce::uint8) 0x2e));
        for (const float thickness : { 2.5f, 5.0f, 7.5f })
            g.strokePath (path, juce::PathStrokeType (thickness));

        g.setGradientFill (juce::ColourGradient (light, bounds.getX(), 0.0f, base, bounds.getRight(), 0.0f, false));
        g.fillPath (path);
    }

    // Subtitle.
    g.setColour (ibcol::dim);
    g.setFont (kerned (9.5f, false, 0.3f));
    g.drawText (ibdisp::subtitleText(), juce::Rectangle<int> (223, 46, 360, 14), juce::Justification::centredLeft, true);

    // Section boxes.
    box (g, widthBox, "IMMAGINE", ibcol::ice);
    box (g, corrBox, "CORRELAZIONE DI FASE", alertColours ? ibcol::red : ibcol::ice);
    box (g, gonioBox, "GONIOMETRO", ibcol::ice);
    box (g, alarmBox, "ALLARME", ibcol::ice);
    box (g, protectBox, "PROTEZIONE", ibcol::ice);
    box (g, bassBox, "MONO BASS", ibcol::ice);
    box (g, outputBox, "OUTPUT  /  BYPASS", ibcol::ice);

    // Width caption.
    g.setColour (ibcol::dim);
    g.setFont (kerned (10.0f, false, 0.25f));
    g.drawText ("WIDTH", juce::Rectangle<int> (widthBox.getX(), widthKnob.getBottom() + 20, widthBox.getWidth(), 20),
                juce::Justification::centred, false);
}

void IBContent::prepareBackdrop (float scale)
{
    const auto bounds = getLocalBounds().toFloat();
    if (backdrop.prepare (bounds, scale, juce::Image::RGB))
    {
        backdrop.paint ([&] (juce::Graphics& g) { paintBackdrop (g, false); });

        // What turns red in alert: the title with its glow, and the
        // correlation box's caption. Drawn on the same device grid as the
        // backdrop, a little wider than they are shown: the renderer leaves
        // a shape a level short at the edge of a clip. Laid out with the
        // backdrop, not on every paint: the title's outlines cost a text
        // layout.
        alertTitleArea = titlePath().getBounds().expanded (27.0f).getIntersection (bounds).getSmallestIntegerContainer();
        alertCorrTitleArea = { corrBox.getX() + 12, corrBox.getY() + 9, std::max (0, corrBox.getWidth() - 24), 14 };
    }
    for (const auto& [picture, area] : { std::pair<DevicePicture*, juce::Rectangle<int>> { &alertTitle, alertTitleArea },
                                         std::pair<DevicePicture*, juce::Rectangle<int>> { &alertCorrTitle, alertCorrTitleArea } })
        if (picture->prepare (area.expanded (4).toFloat(), scale, juce::Image::RGB))
            picture->paint ([&] (juce::Graphics& g) { paintBackdrop (g, true); });

    if (alertFrame.prepare (alertFrameArea().toFloat(), scale, juce::Image::ARGB))
    {
        alertFrame.image.clear (alertFrame.image.getBounds());
        alertFrame.paint ([&] (juce::Graphics& g) {
            // Four glow outlines, then the frame itself.
            const auto r = eyesArea.toFloat();
            g.setColour (ibcol::red.withAlpha ((juce::uint8) 0x1a));
            for (int ring = 0; ring < 4; ++ring)
                g.drawRoundedRectangle (ibdisp::alertGlowRect (r, ring), 11.0f, 3.0f);
            g.setColour (ibcol::red);
            g.drawRoundedRectangle (r, 10.0f, 2.0f);
        });
    }
}

void IBContent::paint (juce::Graphics& g)
{
    prepareBackdrop (deviceScaleOf (g));

    // The still picture, less the insides of the eyes, which fill them (the
    // meter and the goniometer are opaque components, so JUCE leaves them out).
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Clear of the corner radius 10 and of any edge pixel the rounded fill covers only in part.
        g.excludeClipRegion (eyesArea.reduced (12, 2));
        g.excludeClipRegion (eyesArea.reduced (2, 12));
        backdrop.draw (g);
        if (state.alert)
            for (const auto& [picture, area] : { std::pair<const DevicePicture*, juce::Rectangle<int>> { &alertTitle, alertTitleArea },
                                                 std::pair<const DevicePicture*, juce::Rectangle<int>> { &alertCorrTitle, alertCorrTitleArea } })
            {
                juce::Graphics::ScopedSaveState clipped (g);
                if (g.reduceClipRegion (area))
                    picture->draw (g);
            }
    }

    // Width read-out, with the LIMIT badge beside it while limiting.
    if (g.clipRegionIntersects (widthReadOut()))
    {
        const int knobBottom = widthKnob.getBottom();
        g.setColour (ibcol::txt);
        g.setFont (ibFont (16.0f, false));
        const auto widthValue = ib::text::widthToText ((float) widthKnob.getValue());
        if (! state.limiting)
        {
            g.drawText (widthValue, juce::Rectangle<int> (widthBox.getX(), knobBottom + 2, widthBox.getWidth(), 20),
                        juce::Justification::centred, false);
        }
        else
        {
            g.drawText (widthValue,
                        juce::Rectangle<int> (widthBox.getX(), knobBottom + 2, std::max (0, widthBox.getWidth() - 44), 20),
                        juce::Justification::centred, false);

            const int cx = widthBox.getX() + widthBox.getWidth() / 2;
            const juce::Rectangle<float> badge ((float) (cx + 18), (float) (knobBottom + 5), 40.0f, 15.0f);
            g.setColour (ibcol::yellow);
            g.fillRoundedRectangle (badge, 3.0f);
            g.setColour (juce::Colour (0xff111111u));
            g.setFont (ibFont (9.5f, true));
            g.drawText ("LIMIT", badge, juce::Justification::centred, false);
        }
    }

    // Correlation number.
    const juce::Rectangle<int> number (corrBox.getX(), corrBox.getY() + 2, std::max (0, corrBox.getWidth() - 12), 40);
    if (g.clipRegionIntersects (number))
    {
        g.setColour (ibdisp::bandColour (ibdisp::bandFor (state.corrValue)));
        g.setFont (ibFont (30.0f, false));
        g.drawText (ibdisp::correlationText (state.corrValue), number, juce::Justification::centredRight, false);
    }

    // Alarm lamp, its halos while latched, and the alarm word.
    if (g.clipRegionIntersects (alarmBox))
    {
        const float lx = (float) alarmBox.getX() + 13.0f;
        const float ly = (float) alarmBox.getY() + 33.0f;
        // The outer halo is the widest shape.
        within (g, { lx - 10.5f, ly - 10.5f, 47.0f, 47.0f }, [&] {
            juce::Colour inner (0xff552222u), outer (0xff200a0au);
            if (state.negLatched)
            {
                g.setColour (ibcol::red.withAlpha ((juce::uint8) 0x1f));
                g.fillEllipse (lx - 10.5f, ly - 10.5f, 47.0f, 47.0f);
                g.fillEllipse (lx - 7.0f, ly - 7.0f, 40.0f, 40.0f);
                g.fillEllipse (lx - 3.5f, ly - 3.5f, 33.0f, 33.0f);
                inner = juce::Colour (0xffffd0c8u);
                outer = juce::Colour (0xffa30f0fu);
            }
            g.setGradientFill (juce::ColourGradient (inner, lx + 9.0f, ly + 8.0f, outer, lx + 26.0f, ly + 26.0f, true));
            g.fillEllipse (lx, ly, 26.0f, 26.0f);
            g.setColour (juce::Colours::black);
            g.drawEllipse (lx, ly, 26.0f, 26.0f, 2.0f);
        });

        drawWord (g, ibdisp::alarmWord (state.alert, state.negLatched), wordSlot (alarmBox, 50, 128),
                  juce::Justification::centredLeft);
    }

    // Protection shield and word.
    if (g.clipRegionIntersects (protectBox))
    {
        const bool protectOn = protectToggle.getToggleState();
        juce::Path placed (shieldPath());
        placed.applyTransform (juce::AffineTransform::translation ((float) protectBox.getX() + 11.0f,
                                                                   (float) protectBox.getY() + 31.0f));

        // The outline's mitres reach at most 5.25 px past the corners.
        within (g, placed.getBounds().expanded (6.0f), [&] {
            g.setColour (state.limiting ? juce::Colour (0xff5a4610u) : protectOn ? juce::Colour (0xff123b6bu)
                                                                                 : ibcol::seg);
            g.fillPath (placed);
            g.setColour (state.limiting ? ibcol::yellow : protectOn ? ibcol::ice
                                                                    : juce::Colour (0xff3a3e47u));
            g.strokePath (placed, juce::PathStrokeType (1.5f));
        });

        drawWord (g, ibdisp::protectWord (protectOn, state.limiting), wordSlot (protectBox, 48, 110),
                  juce::Justification::left);
    }

    // Bass and output words.
    if (g.clipRegionIntersects (bassBox))
        drawWord (g, ibdisp::bassWord (bassMonoToggle.getToggleState(), bassHzKnob.getValue()),
                  wordSlot (bassBox, 60, 122), juce::Justification::left);
    if (g.clipRegionIntersects (outputBox))
        drawWord (g, ibdisp::outputWord (bypassToggle.getToggleState(), outputKnob.getValue()),
                  wordSlot (outputBox, 60, 122), juce::Justification::left);
}

void IBContent::paintOverChildren (juce::Graphics& g)
{
    // The alert frame round the eyes, over the eyes panel. Nothing of it
    // lies inside its inner edge but at the rounded corners.
    if (! state.alert)
        return;
    juce::Graphics::ScopedSaveState saved (g);
    g.excludeClipRegion (eyesArea.reduced (12, 2));
    g.excludeClipRegion (eyesArea.reduced (2, 12));
    alertFrame.draw (g);
}
