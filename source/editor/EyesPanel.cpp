#include "editor/EyesPanel.h"

#include <algorithm>
#include <iterator>

EyesPanel::EyesPanel() : EyesPanel (EyeArt::embedded()) {}

EyesPanel::EyesPanel (EyeArt a) : picture (std::move (a))
{
    // Clicks go through to the panel behind.
    setInterceptsMouseClicks (false, false);
}

EyesPanel::~EyesPanel() = default;

void EyesPanel::setState (const EyesState& s)
{
    if (s == state)
        return;
    state = s;
    repaint();
}

void EyesPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto& frame = picture.frameFor (state, getWidth(), getHeight(), deviceScaleOf (g));

    // The rounded clip only where it cuts: drawn through it, every row of the
    // picture would take the renderer's slow path.
    const int cw = std::min (10, getWidth() / 2), ch = std::min (10, getHeight() / 2);
    const juce::Rectangle<int> corners[] = { { 0, 0, cw, ch }, { getWidth() - cw, 0, cw, ch }, { 0, getHeight() - ch, cw, ch }, { getWidth() - cw, getHeight() - ch, cw, ch } };
    {
        juce::Graphics::ScopedSaveState saved (g);
        for (const auto& corner : corners)
            g.excludeClipRegion (corner);
        frame.draw (g);
    }

    // In the window's context the corners go through their coverage, made
    // once for the window's transform instead of from the path every paint.
    auto* window = ibui::WindowContext::of (g);
    if (window != nullptr
        && (cornerMasks.empty() || cornerTransform != window->deviceTransform() || cornerSize != getLocalBounds()))
    {
        cornerMasks.clear();
        const auto rounded = EyesLayer::roundedBounds (w, h);
        for (const auto& corner : corners)
            cornerMasks.push_back (window->maskOf (rounded, corner));
        cornerTransform = window->deviceTransform();
        cornerSize = getLocalBounds();
    }
    for (size_t i = 0; i < std::size (corners); ++i)
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (corners[i]))
        {
            if (window != nullptr && frame.copyThrough (g, cornerMasks[i]))
                continue;
            g.reduceClipRegion (EyesLayer::roundedBounds (w, h));
            frame.draw (g);
        }
    }
}
