#include "editor/KnobRepaint.h"

#include "editor/IBLookAndFeel.h"
#include "editor/KnobMath.h"

KnobRepaint::KnobRepaint (juce::Slider& s) : knob (s) {}

bool KnobRepaint::Look::sameButPosition (const Look& o) const noexcept
{
    return bounds == o.bounds && knob == o.knob && start == o.start && end == o.end && arc == o.arc && lookAndFeel == o.lookAndFeel;
}

KnobRepaint::Look KnobRepaint::lookNow() const
{
    // As Slider::paint hands them to the look and feel.
    const auto rotary = knob.getRotaryParameters();
    auto& lookAndFeel = knob.getLookAndFeel();
    return { knob.getBounds(),
             lookAndFeel.getSliderLayout (knob).sliderBounds,
             (float) knob.valueToProportionOfLength (knob.getValue()),
             rotary.startAngleRadians,
             rotary.endAngleRadians,
             IBLookAndFeel::arcColourOf (knob).getARGB(),
             &lookAndFeel };
}

void KnobRepaint::paint (juce::Graphics& g) { knob.paintEntireComponent (g, false); }

bool KnobRepaint::invalidateAll()
{
    const auto now = lookNow();
    const bool narrowed = shownKnown && now.position != shown.position && now.sameButPosition (shown)
                          && dynamic_cast<const IBLookAndFeel*> (now.lookAndFeel) != nullptr
                          && knob.isRotary() && knob.getTextBoxPosition() == juce::Slider::NoTextBox;
    const auto before = shown;
    shown = now;
    shownKnown = true;
    if (! narrowed)
        return true;

    const auto k = ibdisp::knobGeometry (now.knob.getX(), now.knob.getY(), now.knob.getWidth(), now.knob.getHeight());
    const auto change = ibdisp::knobChange (k, now.start, ibdisp::knobAngle (before.position, now.start, now.end),
                                            ibdisp::knobAngle (now.position, now.start, now.end));
    const auto local = knob.getLocalBounds();
    juce::RectangleList<int> areas;
    for (const auto& area : { change.arc, change.pointerBefore, change.pointerAfter })
        areas.add (area.getIntersection (local));
    // JUCE's renderer lays a path's edges out within the clip's bounds and
    // moves those beyond its right edge onto its last column, which then
    // reads a level lower: a column at the knob's right edge keeps that edge
    // where a whole repaint has it. The left, top and bottom edges cut exactly.
    const auto rows = areas.getBounds();
    if (! rows.isEmpty())
        areas.add (juce::Rectangle<int>::leftTopRightBottom (local.getRight() - 1, rows.getY(), local.getRight(), rows.getBottom()));
    for (const auto& area : areas)
        knob.repaint (area);
    return false;
}

bool KnobRepaint::invalidate (const juce::Rectangle<int>&) { return true; }

void KnobRepaint::releaseResources() { shownKnown = false; }
