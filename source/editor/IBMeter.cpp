#include "editor/IBMeter.h"

#include "editor/DisplayMath.h"
#include "editor/Palette.h"

IBMeter::~IBMeter() = default;

void IBMeter::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto m = ibdisp::meterLayout (w, h);

    // Segment bar, lit from its centre towards the current reading.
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

    // The line: each step coloured by the reading it ends on.
    const int n = (int) history.size();
    for (int i = 1; i < n; ++i)
    {
        const float reading = history[(size_t) i];
        g.setColour (ibdisp::bandColour (ibdisp::bandFor (reading)));
        g.drawLine (juce::Line<float> (m.historyPoint (i - 1, history[(size_t) (i - 1)]),
                                       m.historyPoint (i, reading)),
                    2.0f);
    }
}
