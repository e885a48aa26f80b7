#include "editor/KnobRepaint.h"

#include "editor/IBLookAndFeel.h"
#include "editor/KnobMath.h"

#include <algorithm>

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
    // As bands the knob's full width. JUCE's renderer cuts a path's edges
    // exactly at a clip's top and bottom, but moves those beyond its right
    // onto its last column, a level lower there than in a whole repaint; and
    // where a clip's gaps reach an edge table's last line, JUCE 7 copies
    // between overlapping ranges. Full-width bands leave neither.
    const auto local = knob.getLocalBounds();
    const auto band = [&local] (int top, int bottom) {
        return juce::Rectangle<int>::leftTopRightBottom (local.getX(), top, local.getRight(), bottom).getIntersection (local);
    };
    knob.repaint (band (change.arc.getY(), change.arc.getBottom()));
    knob.repaint (band (std::min (change.pointerBefore.getY(), change.pointerAfter.getY()),
                        std::max (change.pointerBefore.getBottom(), change.pointerAfter.getBottom())));
    return false;
}

bool KnobRepaint::invalidate (const juce::Rectangle<int>&) { return true; }

void KnobRepaint::releaseResources() { shownKnown = false; }
