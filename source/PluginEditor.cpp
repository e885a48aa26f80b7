#include "PluginEditor.h"

#include "editor/PanelLayout.h"

ImbraEditor::ImbraEditor (ImbraProcessor& p)
    : juce::AudioProcessorEditor (p), content (p)
{
    addAndMakeVisible (content);
    setResizable (true, true);
    setResizeLimits (ibl::canvasWidth * 6 / 10, ibl::canvasHeight * 6 / 10,
                     ibl::canvasWidth * 2, ibl::canvasHeight * 2);
    getConstrainer()->setFixedAspectRatio ((double) ibl::canvasWidth / (double) ibl::canvasHeight);
    setSize (ibl::canvasWidth, ibl::canvasHeight);
    setOpaque (true);
}

ImbraEditor::~ImbraEditor() = default;

float ImbraEditor::scaleForWidth (int width) noexcept
{
    return (float) width / (float) ibl::canvasWidth;
}

void ImbraEditor::resized()
{
    // The panel keeps its canvas bounds; only its transform follows the window.
    content.setTransform (juce::AffineTransform::scale (scaleForWidth (getWidth())));
}

void ImbraEditor::paint (juce::Graphics& g)
{
    // Whatever the scaled panel leaves uncovered at the edges; the panel is
    // opaque and paints the rest.
    g.excludeClipRegion (content.getBoundsInParent());
    if (! g.isClipEmpty())
        g.fillAll (juce::Colours::black);
}
