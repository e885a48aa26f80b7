#include "editor/IBMeter.h"

#include "editor/DisplayMath.h"
#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

IBMeter::~IBMeter() = default;

void IBMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto m = ibdisp::meterLayout (w, h);

    // Segment bar, lit from its centre towards the current reading. The
    // renderer sizes the scratch table of every shape it fills to the clip,
    // so the clip is narrowed to the bar first: the same pixels, far less
    // work for its 41 small shapes.
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<float> (-4.0f, -4.0f, w + 8.0f, m.barH + 8.0f).getSmallestIntegerContainer());

        const int current = ibdisp::currentSegment (value);
        for (int i = 0; i < ibdisp::meterSegments; ++i)
        {
            const auto colour = ibdisp::segmentLit (i, current)
                                    ? ibdisp::bandColour (ibdisp::segmentBand (i))
                                    : ibcol::seg;
            if (i == current)
            {
                g.setColour (colour.withAlpha ((juce::uint8) 0x59));
                g.fillRoundedRectangle (m.glow (i), 3.0f);
            }
            g.setColour (colour);
            g.fillRoundedRectangle (m.segment (i), 2.0f);
        }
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

    // The line: each step coloured by the reading it ends on. Drawn a run of
    // steps at a time inside a clip around that run, for the same reason as
    // the bar above.
    const int n = (int) history.size();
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

        // Half the thickness and a pixel for the soft edge, at any scale. A
        // reading that is not finite leaves the clip as it is.
        juce::Graphics::ScopedSaveState saved (g);
        const bool finite = std::isfinite (top) && std::isfinite (bottom);
        if (finite && ! g.reduceClipRegion (reach.expanded (4.0f).getSmallestIntegerContainer()))
            continue;

        for (int i = first; i < end; ++i)
        {
            const float reading = history[(size_t) i];
            g.setColour (ibdisp::bandColour (ibdisp::bandFor (reading)));
            g.drawLine (juce::Line<float> (m.historyPoint (i - 1, history[(size_t) (i - 1)]),
                                           m.historyPoint (i, reading)),
                        2.0f);
        }
    }
}
