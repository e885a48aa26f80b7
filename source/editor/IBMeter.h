#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "render/DevicePicture.h"

// What the correlation meter shows: written by the panel's refresh tick.
struct MeterState
{
    float value = 1.0f;         // latest correlation
    std::vector<float> history; // recent correlations, oldest first, at most 400

    // The guard's trace: for each reading, how far the protection held the
    // applied width below the set one (0 ... 1), kept beside the history and
    // drawn as a band along its bottom while guardShown (protection on).
    std::vector<float> guard;
    bool guardShown = false;

    bool operator== (const MeterState& o) const noexcept
    {
        return value == o.value && history == o.history && guardShown == o.guardShown && guard == o.guard;
    }
    bool operator!= (const MeterState& o) const noexcept { return ! operator== (o); }
};

// Correlation meter: segment bar, scale and the history of recent readings.
// Opaque: it fills its bounds with the box's colour.
//
// Everything but the lit segments and the history line is kept at the
// device's resolution (rebuilt when the size or the scale change), and so is
// the bar with every segment lit, from which the lit ones are copied.
class IBMeter : public juce::Component
{
public:
    IBMeter();
    ~IBMeter() override;

    // Repaints when the picture changes.
    void setState (const MeterState&);
    const MeterState& getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;

private:
    void buildStatic();
    void buildFrame();

    MeterState state;

    DevicePicture still; // box colour, unlit bar, scale, graph field and caption
    DevicePicture lit;   // the bar with every segment lit
    DevicePicture frame; // the whole picture
    MeterState frameState;
    bool frameValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBMeter)
};
