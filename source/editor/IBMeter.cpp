#include "editor/IBMeter.h"

#include "editor/MeterMath.h"
#include "editor/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IBMeter::IBMeter()
{
    setOpaque (true);
}

IBMeter::~IBMeter() = default;

namespace
{
// The rows the history line and the guard's trace may touch: the graph, and
// beyond it wherever a reading out of range sends the line, with the clip's
// margin round it. None of the bar's rows unless a reading reaches them.
juce::Rectangle<float> historyArea (const ibdisp::MeterLayout& m, const MeterState& s)
{
    float top = m.gy, bottom = m.gy + m.gh;
    for (const float reading : s.history)
    {
        const float y = m.historyPoint (0, reading).y;
        if (! std::isfinite (y))
            return { 0.0f, 0.0f, m.w, m.h };
        top = std::min (top, y);
        bottom = std::max (bottom, y);
    }
    return juce::Rectangle<float>::leftTopRightBottom (0.0f, top - 4.0f, m.w, bottom + 4.0f);
}

// The rows of the segment bar with the current segment's glow.
juce::Rectangle<float> barArea (const ibdisp::MeterLayout& m)
{
    return { 0.0f, -3.5f, m.w, m.barH + 7.0f };
}
} // namespace

void IBMeter::setState (const MeterState& s)
{
    if (s == state)
        return;

    // Only the parts whose picture changes: the bar when the lit segment
    // moves, the history when a reading or a hold comes; the scale between
    // them never does.
    const auto m = ibdisp::meterLayout ((float) getWidth(), (float) getHeight());
    const auto repaintRows = [this] (juce::Rectangle<float> r) {
        if (const auto area = r.getSmallestIntegerContainer().getIntersection (getLocalBounds()); ! area.isEmpty())
            repaint (area);
    };
    if (ibdisp::currentSegment (s.value) != ibdisp::currentSegment (state.value))
        repaintRows (barArea (m));
    if (s.history != state.history || s.guard != state.guard || s.guardShown != state.guardShown)
        repaintRows (historyArea (m, state).getUnion (historyArea (m, s)));
    state = s;
}

namespace
{
void drawBar (juce::Graphics& g, const ibdisp::MeterLayout& m, bool allLit)
{
    for (int i = 0; i < ibdisp::meterSegments; ++i)
    {
        g.setColour (allLit ? ibdisp::bandColour (ibdisp::segmentBand (i)) : ibcol::seg);
        g.fillRoundedRectangle (m.segment (i), 2.0f);
    }
}

// Device rows and columns that segment i may touch.
juce::Rectangle<int> segmentPixels (const ibdisp::MeterLayout& m, int i, float s)
{
    return (m.segment (i) * s).getSmallestIntegerContainer();
}

void copyPixels (const juce::Image& from, juce::Image& to, juce::Rectangle<int> r)
{
    r = r.getIntersection (from.getBounds()).getIntersection (to.getBounds());
    if (r.isEmpty())
        return;
    const juce::Image::BitmapData src (from, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (to, juce::Image::BitmapData::readWrite);
    for (int y = r.getY(); y < r.getBottom(); ++y)
        std::memcpy (dst.getPixelPointer (r.getX(), y), src.getPixelPointer (r.getX(), y),
                     (size_t) (r.getWidth() * dst.pixelStride));
}
} // namespace

void IBMeter::buildStatic()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto m = ibdisp::meterLayout (w, h);

    still.paint ([&] (juce::Graphics& g) {
        g.fillAll (ibcol::panel);
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (juce::Rectangle<float> (-4.0f, -4.0f, w + 8.0f, m.barH + 8.0f).getSmallestIntegerContainer());
            drawBar (g, m, false);
        }

        // Scale.
        g.setColour (ibcol::dim);
        g.setFont (ibFont (10.0f, false));
        const float ly = m.barH + 2.0f;
        g.drawText ("-1", juce::Rectangle<float> (0.0f, ly, 40.0f, 14.0f), juce::Justification::centredLeft, false);
        g.drawText ("-0.5", juce::Rectangle<float> (w / 4.0f - 20.0f, ly, 40.0f, 14.0f), juce::Justification::centred, false);
        g.drawText ("0", juce::Rectangle<float> (w / 2.0f - 20.0f, ly, 40.0f, 14.0f), juce::Justification::centred, false);
        g.drawText ("+0.5", juce::Rectangle<float> (3.0f * w / 4.0f - 20.0f, ly, 40.0f, 14.0f), juce::Justification::centred, false);
        g.drawText ("+1", juce::Rectangle<float> (w - 40.0f, ly, 40.0f, 14.0f), juce::Justification::centredRight, false);

        // History graph: dark field, red lower half, zero line, caption.
        const auto graph = m.graph();
        g.setColour (juce::Colour (0xff0b0c0fu));
        g.fillRoundedRectangle (graph, 6.0f);

        g.setColour (ibcol::red.withAlpha ((juce::uint8) 0x1a));
        g.fillRect (juce::Rectangle<float> (0.5f, m.midY, std::max (0.0f, w - 1.0f), m.gy + m.gh - m.midY));

        if (w > 0.0f)
        {
            g.setColour (juce::Colour (0xff2a2d34u));
            g.drawHorizontalLine ((int) m.midY, 0.0f, w);
        }

        g.setColour (ibcol::dim.withAlpha ((juce::uint8) 0x99));
        g.setFont (ibFont (9.0f, false));
        g.drawText ("storico", graph.reduced (6.0f, 3.0f), juce::Justification::topRight, false);
    });

    lit.paint ([&] (juce::Graphics& g) {
        g.fillAll (ibcol::panel);
        drawBar (g, m, true);
    });
}

void IBMeter::buildFrame()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float s = frame.scale();
    const auto m = ibdisp::meterLayout (w, h);

    // The frame's rows of a part of the meter, across its width.
    const auto pixels = frame.image.getBounds();
    const auto rowsOf = [&] (juce::Rectangle<float> r) {
        const auto rows = (r * s).getSmallestIntegerContainer();
        return pixels.getIntersection (pixels.withY (rows.getY()).withHeight (rows.getHeight()));
    };

    // A part whose picture is as it was keeps its pixels; one that changed
    // is drawn again over the still picture's rows. Where the line reaches
    // the bar's rows, or the frame holds nothing yet, all of it is.
    const int current = ibdisp::currentSegment (state.value);
    const auto barRows = rowsOf (barArea (m));
    const auto historyRows = frameValid ? rowsOf (historyArea (m, frameState).getUnion (historyArea (m, state))) : pixels;
    const bool partly = frameValid && ! historyRows.intersects (barRows);
    const bool barChanged = ! partly || ibdisp::currentSegment (frameState.value) != current;
    const bool historyChanged = ! partly || frameState.history != state.history || frameState.guard != state.guard
                                || frameState.guardShown != state.guardShown;
    if (! partly)
        copyPixels (still.image, frame.image, pixels);

    if (barChanged)
    {
        // The unlit bar, then the lit segments copied in from the lit bar.
        if (partly)
            copyPixels (still.image, frame.image, barRows);
        for (int i = 0; i < ibdisp::meterSegments; ++i)
            if (i != current && ibdisp::segmentLit (i, current))
                copyPixels (lit.image, frame.image, segmentPixels (m, i, s));
    }

    // The current segment over its glow.
    if (barChanged && current >= 0 && current < ibdisp::meterSegments)
        frame.paint ([&] (juce::Graphics& g) {
            const auto colour = ibdisp::bandColour (ibdisp::segmentBand (current));
            g.reduceClipRegion (m.glow (current).expanded (1.0f).getSmallestIntegerContainer());
            g.setColour (ibcol::panel);
            g.fillRect (m.segment (current).getSmallestIntegerContainer());
            g.setColour (colour.withAlpha ((juce::uint8) 0x59));
            g.fillRoundedRectangle (m.glow (current), 3.0f);
            g.setColour (colour);
            g.fillRoundedRectangle (m.segment (current), 2.0f);
        });

    // The guard's trace under the line: a band rising from the graph's
    // bottom by how far the width was held down, reading by reading. The
    // newest holds pair with the newest readings.
    if (! historyChanged)
    {
        frameState = state;
        return;
    }
    if (partly)
        copyPixels (still.image, frame.image, historyRows);

    const int holds = std::min ((int) state.guard.size(), (int) state.history.size());
    const int offset = (int) state.history.size() - holds;
    const bool anyHold = state.guardShown
                         && std::any_of (state.guard.end() - holds, state.guard.end(), [] (float v) { return v > 0.0f; });
    if (anyHold)
        frame.paint ([&] (juce::Graphics& g) {
            const auto band = m.guardBand();
            juce::Path outline;
            outline.addRoundedRectangle (m.graph(), 6.0f);
            g.reduceClipRegion (band.getSmallestIntegerContainer());
            g.reduceClipRegion (outline);

            const auto* hold = state.guard.data() + state.guard.size() - (size_t) holds;
            juce::Path trace;
            trace.startNewSubPath (m.guardPoint (offset, 0.0f));
            for (int k = 0; k < holds; ++k)
                trace.lineTo (m.guardPoint (offset + k, hold[k]));
            trace.lineTo (m.guardPoint (offset + holds - 1, 0.0f));
            trace.closeSubPath();
            g.setColour (ibcol::yellow.withAlpha ((juce::uint8) 0xb3));
            g.fillPath (trace);
        });

    // The line: each step coloured by the reading it ends on, a run of steps
    // at a time inside a clip around that run. Each step is filled as the
    // renderer fills a drawn line (its path's edge table through the clip,
    // with the renderer's own filler), but over the rows the step reaches:
    // the renderer would size its table, and walk it, to the whole clip.
    const auto& history = state.history;
    const int n = (int) history.size();
    if (n >= 2)
    {
        const auto toPixels = frame.toPixels();
        juce::Image::BitmapData bitmap (frame.image, juce::Image::BitmapData::readWrite);
        juce::Path step;
        constexpr int stepsPerRun = 16;
        for (int first = 1; first < n; first += stepsPerRun)
        {
            const int end = std::min (n, first + stepsPerRun);
            const auto start = m.historyPoint (first - 1, history[(size_t) (first - 1)]);
            float top = start.y, bottom = start.y;
            for (int i = first; i < end; ++i)
            {
                const float y = m.historyPoint (i, history[(size_t) i]).y;
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
            const auto reach = juce::Rectangle<float>::leftTopRightBottom (start.x, top, m.historyPoint (end - 1, 0.0f).x, bottom);

            // Half the thickness and a pixel for the soft edge, at any
            // scale. A reading that is not finite leaves the clip as it is.
            auto clip = pixels;
            if (std::isfinite (top) && std::isfinite (bottom))
                clip = clip.getIntersection (reach.expanded (4.0f).getSmallestIntegerContainer().transformedBy (toPixels));
            if (clip.isEmpty())
                continue;
            for (int i = first; i < end; ++i)
            {
                const float reading = history[(size_t) i];
                const auto from = m.historyPoint (i - 1, history[(size_t) (i - 1)]);
                const auto to = m.historyPoint (i, reading);
                // The renderer cannot bound a shape through a point that
                // is not a number: such a step is left out.
                if (! (std::isfinite (from.y) && std::isfinite (to.y)))
                    continue;
                step.clear();
                step.addLineSegment (juce::Line<float> (from, to), 2.0f);
                const auto area = step.getBoundsTransformed (toPixels).getSmallestIntegerContainer();
                if (! area.intersects (clip))
                    continue;
                // The clip's columns, as the renderer's table has them (its
                // sampling may reach a pixel past the path's bounds), and of
                // its rows those the step reaches, with one to spare above
                // and below so that no edge is cut where it starts.
                const auto rows = clip.withTop (std::max (clip.getY(), area.getY() - 1))
                                      .withBottom (std::min (clip.getBottom(), area.getBottom() + 1));
                const juce::EdgeTable coverage (rows, step, toPixels);
                ibui::fillCoverage (coverage, bitmap, ibdisp::bandColour (ibdisp::bandFor (reading)).getPixelARGB());
            }
        }
    }

    frameState = state;
    frameValid = true;
}

void IBMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float s = deviceScaleOf (g);
    const juce::Rectangle<float> bounds (w, h);

    if (still.prepare (bounds, s, juce::Image::RGB) || ! lit.image.isValid() || lit.scale() != s)
    {
        lit.prepare (bounds, s, juce::Image::RGB);
        buildStatic();
        frameValid = false;
    }
    if (frame.prepare (bounds, s, juce::Image::RGB))
        frameValid = false;
    if (! frameValid || frameState != state)
        buildFrame();

    frame.draw (g);
}
