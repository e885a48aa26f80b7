#include "editor/EyesPanel.h"

#include "IBData.h"
#include "editor/DisplayMath.h"
#include "editor/Palette.h"

#include <array>

EyesPanel::EyesPanel()
    : halfImage (juce::ImageCache::getFromMemory (IBData::eyes_half_png, IBData::eyes_half_pngSize)),
      openImage (juce::ImageCache::getFromMemory (IBData::eyes_open_png, IBData::eyes_open_pngSize)),
      halfRedImage (juce::ImageCache::getFromMemory (IBData::eyes_half_red_png, IBData::eyes_half_red_pngSize)),
      openRedImage (juce::ImageCache::getFromMemory (IBData::eyes_open_red_png, IBData::eyes_open_red_pngSize))
{
    // Clicks go through to the panel behind.
    setInterceptsMouseClicks (false, false);
}

EyesPanel::~EyesPanel() = default;

namespace
{
void drawHalf (juce::Graphics& g, const juce::Image& image, int srcX, juce::Rectangle<int> dest, juce::Path& scratch)
{
    juce::Graphics::ScopedSaveState saved (g);
    if (image.hasAlphaChannel())
    {
        ibdisp::eyeInkOutline (image, srcX, dest, scratch);
        g.reduceClipRegion (scratch);
        if (g.isClipEmpty())
            return;
    }
    g.drawImage (image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), srcX, 0, 320, 230);
}

void drawEyePair (juce::Graphics& g, const juce::Image& image, const ibdisp::EyesShape& shape, juce::Path& scratch)
{
    drawHalf (g, image, 0, ibdisp::leftEyeDest (shape), scratch);
    drawHalf (g, image, 320, ibdisp::rightEyeDest (shape), scratch);
}
} // namespace

void EyesPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const auto shape = ibdisp::eyesShape (widthLevel);
    const bool red = ibdisp::eyesRed (redLevel);

    {
        juce::Graphics::ScopedSaveState saved (g);

        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, 10.0f);
        g.reduceClipRegion (clip);
        g.fillAll (juce::Colours::black);

        g.addTransform (juce::AffineTransform::scale (w / ibdisp::eyesCanvasW, h / ibdisp::eyesCanvasH));

        // Wave lines.
        std::array<float, (size_t) (ibdisp::waveLines * ibdisp::wavePoints)> ys;
        ibdisp::waveField ((double) clock, (double) redLevel, shape, ys.data());

        const juce::PathStrokeType stroke (1.8f);
        juce::Path line;
        line.preallocateSpace (3 * ibdisp::wavePoints + 8);
        for (int i = 0; i < ibdisp::waveLines; ++i)
        {
            const float* row = ys.data() + i * ibdisp::wavePoints;
            line.clear();
            line.startNewSubPath (0.0f, row[0]);
            for (int k = 1; k < ibdisp::wavePoints; ++k)
                line.lineTo (8.0f * (float) k, row[k]);

            g.setColour (ibdisp::waveColour (i, redLevel));
            g.strokePath (line, stroke);
        }

        // Eyes: the half-closed layer, the open one faded in by the width.
        // With both layers present they are flattened first, at the source
        // resolution, and resampled once: the two layers' picture, up to the
        // rounding of the blends, for half the cost.
        const auto& base = red ? halfRedImage : halfImage;
        const auto& open = red ? openRedImage : openImage;
        const bool baseShown = base.isValid();
        const bool openShown = ibdisp::openLayerShown (shape) && open.isValid();

        if (baseShown && openShown && ibdisp::flattenEyeLayers (base, open, shape.lo, layerScratch))
        {
            g.setOpacity (1.0f);
            drawEyePair (g, layerScratch, shape, clipScratch);
        }
        else
        {
            if (baseShown)
            {
                g.setOpacity (1.0f);
                drawEyePair (g, base, shape, clipScratch);
            }
            if (openShown)
            {
                g.setOpacity (shape.lo);
                drawEyePair (g, open, shape, clipScratch);
            }
        }
        g.setOpacity (1.0f);

        // Glow over the eyes, on the disc that holds all of its square's colour.
        g.setGradientFill (juce::ColourGradient (juce::Colour (red ? 0x40ff2828u : 0x1a78b4ffu), 816.0f, 230.0f,
                                                 juce::Colours::transparentBlack, 816.0f + ibdisp::glowRadius, 230.0f, true));
        g.fillEllipse (ibdisp::glowDisc());
    }

    if (ibdisp::bannerShown (alert, tick))
    {
        g.setColour (ibcol::red);
        g.setFont (ibFont (13.0f, true));
        g.drawText (ibdisp::bannerText(), ibdisp::bannerRect (w, h), juce::Justification::centred, true);
    }
}
