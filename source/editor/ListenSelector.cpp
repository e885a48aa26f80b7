/*
 * Turns the three listen modes into indices, labels and rectangles, and runs the component that
 * shows them. Hover and clicks both go through the same segment rectangles, worked out afresh from
 * the current bounds, so no layout is stored. A click only calls onChoose; the mode shown changes
 * when setMode is called.
 */
#include "editor/ListenSelector.h"

namespace ibdisp
{
ib::ListenMode listenModeAt (int index) noexcept
{
    return index == 1 ? ib::ListenMode::mono : index == 2 ? ib::ListenMode::side
                                                          : ib::ListenMode::stereo;
}

int listenIndexOf (ib::ListenMode m) noexcept
{
    // Must stay the inverse of listenModeAt, and listenLabel must keep the same order: 0 stereo, 1
    // mono, 2 side.
    return m == ib::ListenMode::mono ? 1 : m == ib::ListenMode::side ? 2
                                                                     : 0;
}

juce::String listenLabel (int index)
{
    return index == 1 ? "MONO" : index == 2 ? "SIDE"
                                            : "ST";
}

juce::Rectangle<float> listenSegment (juce::Rectangle<float> bounds, int index) noexcept
{
    constexpr float gap = 2.0f;
    const float h = std::min (listenSegmentHeight, bounds.getHeight());
    // The gaps come off before the split: a width of 100 gives (100 - 4) / 3 = 32, with segments
    // at 0, 34 and 68, the last ending at 100.
    const float w = std::max (0.0f, (bounds.getWidth() - gap * (listenModes - 1)) / listenModes);
    return { bounds.getX() + (float) index * (w + gap), bounds.getBottom() - h, w, h };
}

juce::Rectangle<float> listenTag (juce::Rectangle<float> bounds) noexcept
{
    const float w = std::min (listenTagWidth, bounds.getWidth());
    return { bounds.getRight() - w, bounds.getY() + 1.0f, w, std::min (listenTagHeight, bounds.getHeight()) };
}

juce::String listenTagText (ib::ListenMode m)
{
    switch (m)
    {
        case ib::ListenMode::mono: return "ASCOLTO MONO";
        case ib::ListenMode::side: return "ASCOLTO SIDE";
        case ib::ListenMode::stereo: break;
    }
    return {};
}
} // namespace ibdisp

ListenSelector::ListenSelector()
{
    // setHovered repaints only when the segment under the mouse changes, so automatic repaints on
    // mouse activity are off.
    setRepaintsOnMouseActivity (false);
    setWantsKeyboardFocus (false);
}

ListenSelector::~ListenSelector() = default;

void ListenSelector::setMode (ib::ListenMode m)
{
    if (m == mode)
        return;
    mode = m;
    repaint();
}

void ListenSelector::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        lf->drawListenSelector (g, *this);
}

juce::Rectangle<float> ListenSelector::segmentsArea() const noexcept
{
    // This union spans the gaps too, so a point between two segments passes hitTest while
    // segmentAt gives -1 and mouseDown does nothing.
    return ibdisp::listenSegment (getLocalBounds().toFloat(), 0)
        .getUnion (ibdisp::listenSegment (getLocalBounds().toFloat(), ibdisp::listenModes - 1));
}

int ListenSelector::segmentAt (juce::Point<float> p) const noexcept
{
    for (int i = 0; i < ibdisp::listenModes; ++i)
        if (ibdisp::listenSegment (getLocalBounds().toFloat(), i).contains (p))
            return i;
    return -1;
}

// Only the segments take clicks; the rest of the bounds lets them through
// to the panel.
bool ListenSelector::hitTest (int x, int y)
{
    return segmentsArea().contains ((float) x, (float) y);
}

void ListenSelector::mouseDown (const juce::MouseEvent& e)
{
    const int i = segmentAt (e.position);
    if (i >= 0 && onChoose)
        onChoose (ibdisp::listenModeAt (i));
}

void ListenSelector::mouseMove (const juce::MouseEvent& e) { setHovered (segmentAt (e.position)); }
void ListenSelector::mouseExit (const juce::MouseEvent&) { setHovered (-1); }

void ListenSelector::setHovered (int i)
{
    if (i == hovered)
        return;
    hovered = i;
    repaint();
}
