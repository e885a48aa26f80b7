#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EyesPanel.h"
#include "editor/IBGonio.h"
#include "editor/IBMeter.h"
#include "editor/ListenSelector.h"

class ImbraProcessor;

// The refresh tick's own arithmetic.
namespace ibdisp
{
struct DisplayFlags
{
    bool alert = false;
    bool negLatched = false;
    bool limiting = false;
};

DisplayFlags displayFlags (float correlation, bool signalPresent, bool latch,
                           bool protectOn, bool limitingActive) noexcept;

constexpr float eyesWidthCoeff = 0.22f;
constexpr float eyesRedCoeff = 0.25f;
constexpr float tickSeconds = 1.0f / 30.0f;

inline float smoothTowards (float level, float goal, float coeff) noexcept
{
    return level + (goal - level) * coeff;
}

inline int nextTick (int tick) noexcept { return (tick + 1) % 30; }

float eyesWidthTarget (bool bypassOn, float effectiveWidth) noexcept;

// Grey of the bass knob's arc while bass mono is off.
constexpr unsigned int bassArcOff = 0xff555a63;
} // namespace ibdisp

// What the panel itself shows of the analysis: written by the refresh tick.
struct PanelState
{
    float corrValue = 1.0f; // last correlation read
    bool alert = false;     // correlation below 0 while signal is present
    bool negLatched = false;
    bool limiting = false; // protection on and limiting the width
};

// The window's refresh tick, 30 times a second: the only code that reads the
// processor's feed. It hands each display its new state through the
// display's setter and returns what the panel paints itself. It reads no
// control: the guard's hold comes from the feed, and the switches it needs
// come in as values.
class DisplayRefresh
{
public:
    // What the tick updates; it only sets them.
    struct Displays
    {
        EyesPanel& eyes;
        IBMeter& meter;
        IBGonio& gonio;
        ListenSelector& listenSelector;
        juce::Slider& widthKnob;
        juce::Slider& bassHzKnob;
        juce::Slider& outputKnob;
        juce::ComboBox& programBox;
    };

    // The switches as the panel shows them.
    struct Switches
    {
        bool protect = false;
        bool bassMono = false;
        bool bypass = false;
    };

    DisplayRefresh (ImbraProcessor& processor, Displays displays) noexcept;

    // One tick: every display set, and the panel's own state returned.
    PanelState tick (Switches switches);

    // The selector chose a program itself, so the tick leaves the box alone.
    void programChosen (int program) noexcept { lastProgram = program; }

    // The program the selector was last set to or chose; -1 before the first.
    int shownProgram() const noexcept { return lastProgram; }

private:
    ImbraProcessor& proc;
    Displays shown;
    MeterState meterScratch; // working copies, kept so a tick allocates nothing
    GonioState scopeScratch;
    int lastProgram = -1;
};
