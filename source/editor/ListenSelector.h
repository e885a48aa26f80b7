#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "sound/ListenStage.h"

// Where the parts of the listen selector lie in its own bounds, and what they say.
namespace ibdisp
{
constexpr int listenModes = 3; // ST, MONO, SIDE, left to right

ib::ListenMode listenModeAt (int index) noexcept;
int listenIndexOf (ib::ListenMode) noexcept;
juce::String listenLabel (int index);

// The three segments share the bottom row; the tag sits at the top right,
// shown only while something other than ST is heard.
juce::Rectangle<float> listenSegment (juce::Rectangle<float> bounds, int index) noexcept;
juce::Rectangle<float> listenTag (juce::Rectangle<float> bounds) noexcept;
juce::String listenTagText (ib::ListenMode);

constexpr float listenSegmentHeight = 14.0f;
constexpr float listenTagWidth = 68.0f;
constexpr float listenTagHeight = 15.0f;
} // namespace ibdisp

// The three-way switch of what the user hears: ST, MONO or SIDE. It shows the
// mode it is given and reports a click through onChoose; the look and feel
// draws it. While MONO or SIDE is on, its segment is lit and a tag says so.
class ListenSelector : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void drawListenSelector (juce::Graphics&, const ListenSelector&) = 0;
    };

    ListenSelector();
    ~ListenSelector() override;

    // Repaints when the mode shown changes.
    void setMode (ib::ListenMode);
    ib::ListenMode getMode() const noexcept { return mode; }

    // The segment under the mouse, or -1.
    int hoveredSegment() const noexcept { return hovered; }

    std::function<void (ib::ListenMode)> onChoose;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    int segmentAt (juce::Point<float>) const noexcept;
    void setHovered (int);
    juce::Rectangle<float> segmentsArea() const noexcept;

    ib::ListenMode mode = ib::ListenMode::stereo;
    int hovered = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenSelector)
};
