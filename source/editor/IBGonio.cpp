#include "editor/IBGonio.h"

#include "editor/DisplayMath.h"
#include "editor/Palette.h"

IBGonio::~IBGonio() = default;

void IBGonio::paint (juce::Graphics& g)
{
    const auto f = ibdisp::gonioFrame ((float) getWidth(), (float) getHeight());

    g.setColour (juce::Colour (0xff0b0c0fu));
    g.fillEllipse (f.ox, f.oy, f.s, f.s);

    g.setColour (juce::Colour (0xff23262du));
    g.drawLine (f.cx, f.oy, f.cx, f.oy + f.s, 1.0f);
    g.drawLine (f.ox, f.cy, f.ox + f.s, f.cy, 1.0f);
    g.drawLine (f.cx - f.d, f.cy - f.d, f.cx + f.d, f.cy + f.d, 1.0f);
    g.drawLine (f.cx - f.d, f.cy + f.d, f.cx + f.d, f.cy - f.d, 1.0f);

    g.setColour (ibcol::dim);
    g.setFont (ibFont (9.0f, false));
    g.drawText ("M", juce::Rectangle<float> (f.cx + 3.0f, f.oy + 4.0f, 14.0f, 10.0f), juce::Justification::left, false);
    g.drawText ("L", juce::Rectangle<float> (f.cx - f.d - 2.0f, f.cy - f.d - 4.0f, 10.0f, 10.0f), juce::Justification::centred, false);
    g.drawText ("R", juce::Rectangle<float> (f.cx + f.d - 8.0f, f.cy - f.d - 4.0f, 10.0f, 10.0f), juce::Justification::centred, false);

    // Auto-scaled to the cloud's level; silence leaves the scope empty.
    const double rms = ibdisp::scopeRms (points.data(), points.size());
    if (! (rms >= ibdisp::silentRms))
        return;

    // One fill per point: where points overlap, their alpha adds up.
    const float gain = ibdisp::gonioGain (f.r, rms);
    g.setColour ((alert ? ibcol::red : ibcol::ice).withAlpha ((juce::uint8) 0xbf));
    for (const auto& p : points)
    {
        const auto dot = ibdisp::gonioDot (p, gain, f);
        g.fillRect (juce::Rectangle<float> (dot.x, dot.y, 1.6f, 1.6f));
    }
}
