/*
 * Shows a cloud of points on a round scope, built from two cached pictures. setState stores the
 * points and marks the frame stale if it would look different. paint then renews the still disc,
 * grid and labels when bounds or scale call for it, and buildFrame copies that picture and fills
 * one square per point over it.
 */
#include "editor/IBGonio.h"

#include "editor/GonioMath.h"
#include "editor/Palette.h"
#include "render/SpanRaster.h"

#include <cstring>

bool GonioState::looksLike (const GonioState& other) const noexcept
{
    // Written as a negated >= so that a level that is not a number would count as silent, in step
    // with the test in buildFrame.
    const bool silent = ! (ibdisp::scopeRms (points.data(), points.size()) >= ibdisp::silentRms);
    const bool otherSilent = ! (ibdisp::scopeRms (other.points.data(), other.points.size()) >= ibdisp::silentRms);
    if (silent || otherSilent)
        return silent == otherSilent; // silence shows the empty scope, whatever the alert
    // The size test comes first so that memcmp stays inside both arrays. A difference in bytes
    // alone costs no more than a repaint.
    return alert == other.alert && points.size() == other.points.size()
           && std::memcmp (points.data(), other.points.data(), points.size() * sizeof (ScopePoint)) == 0;
}

IBGonio::IBGonio()
{
    setOpaque (true);
}

IBGonio::~IBGonio() = default;

void IBGonio::setState (const GonioState& s)
{
    // Compared before the assignment, which would make both equal. The state is stored either way,
    // so getState returns the latest one.
    const bool same = s.looksLike (state);
    state = s;
    if (! same)
    {
        frameValid = false;
        repaint();
    }
}

void IBGonio::buildStatic()
{
    const auto f = ibdisp::gonioFrame ((float) getWidth(), (float) getHeight());
    still.paint ([&] (juce::Graphics& g) {
        g.fillAll (ibcol::panel);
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
    });
}

void IBGonio::buildFrame()
{
    {
        // Copying whole rows wipes the last cloud. The byte count comes from the frame alone, so
        // both pictures need the same size and pixel format; paint prepares them with the same
        // arguments.
        const juce::Image::BitmapData src (still.image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (frame.image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < dst.height; ++y)
            std::memcpy (dst.getLinePointer (y), src.getLinePointer (y), (size_t) (dst.width * dst.pixelStride));
    }

    // Auto-scaled to the cloud's level; silence leaves the scope empty.
    const double rms = ibdisp::scopeRms (state.points.data(), state.points.size());
    if (rms >= ibdisp::silentRms)
    {
        // One fill per point: where points overlap, their alpha adds up.
        const auto f = ibdisp::gonioFrame ((float) getWidth(), (float) getHeight());
        const float gain = ibdisp::gonioGain (f.r, rms);
        const float s = frame.scale();
        const auto colour = (state.alert ? ibcol::red : ibcol::ice).withAlpha ((juce::uint8) 0xbf).getPixelARGB();
        juce::Image::BitmapData bitmap (frame.image, juce::Image::BitmapData::readWrite);
        const ibui::Target target { bitmap, frame.image.getBounds() };
        for (const auto& p : state.points)
        {
            const auto dot = ibdisp::gonioDot (p, gain, f);
            // The fill writes device pixels, so component units are scaled here: at scale 2, 1.6
            // becomes 3.2.
            ibui::fillSquare (target, dot.x * s, dot.y * s, 1.6f * s, colour);
        }
    }
    frameValid = true;
}

void IBGonio::paint (juce::Graphics& g)
{
    const float s = deviceScaleOf (g);
    const juce::Rectangle<float> bounds ((float) getWidth(), (float) getHeight());
    if (still.prepare (bounds, s, juce::Image::RGB))
    {
        buildStatic();
        // The frame starts as a copy of the still picture, so a new one makes it stale.
        frameValid = false;
    }
    if (frame.prepare (bounds, s, juce::Image::RGB))
        frameValid = false;
    if (! frameValid)
        buildFrame();
    frame.draw (g);
}
