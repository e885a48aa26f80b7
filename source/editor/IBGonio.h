#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "render/DevicePicture.h"
#include "sound/AnalysisFeed.h"

// What the goniometer shows: written by the panel's refresh tick.
struct GonioState
{
    std::vector<ScopePoint> points; // newest points, oldest first
    bool alert = false;

    // Whether the two states draw the same picture.
    bool looksLike (const GonioState& other) const noexcept;
};

// Goniometer: the newest mid/side points of the output on a round scope.
// Opaque: it fills its bounds with the box's colour. The disc, grid and
// labels are kept at the device's resolution; the points go straight into
// the pixels.
class IBGonio : public juce::Component
{
public:
    IBGonio();
    ~IBGonio() override;

    // Repaints when the picture changes.
    void setState (const GonioState&);
    const GonioState& getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;

private:
    void buildStatic();
    void buildFrame();

    GonioState state;

    DevicePicture still;
    DevicePicture frame;
    bool frameValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBGonio)
};
