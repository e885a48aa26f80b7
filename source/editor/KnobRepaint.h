#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rotary knob's repaints, narrowed to what a change of value changes.
// JUCE repaints the whole slider whenever its value moves; this hook (the
// component's cached-image slot, which sees every repaint before it goes on)
// turns that into the rows that hold the end of the value arc and the
// pointer, before and after. Any other repaint, or one with anything else of the knob changed,
// goes on whole. It keeps no picture: the knob paints as it always does.
class KnobRepaint final : public juce::CachedComponentImage
{
public:
    explicit KnobRepaint (juce::Slider&);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

private:
    // What the knob's picture depends on.
    struct Look
    {
        juce::Rectangle<int> bounds; // in the parent
        juce::Rectangle<int> knob;   // where the knob is drawn, in the slider
        float position = 0.0f;       // proportional value
        float start = 0.0f, end = 0.0f;
        juce::uint32 arc = 0;
        const juce::LookAndFeel* lookAndFeel = nullptr;

        bool sameButPosition (const Look&) const noexcept;
    };

    Look lookNow() const;

    juce::Slider& knob;
    Look shown;
    bool shownKnown = false;

    JUCE_DECLARE_NON_COPYABLE (KnobRepaint)
};
