#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/EyesLayer.h"

// The animated eyes over the wave field. Sets its state and paints the
// frame its EyesLayer keeps.
class EyesPanel : public juce::Component
{
public:
    EyesPanel();
    explicit EyesPanel (EyeArt art);
    ~EyesPanel() override;

    // Repaints when the picture changes.
    void setState (const EyesState&);
    const EyesState& getState() const noexcept { return state; }

    void paint (juce::Graphics&) override;

private:
    EyesLayer picture;
    EyesState state;

    // The rounded corners' coverage in the window's pixels, for the transform
    // and size they were made under.
    std::vector<juce::EdgeTable> cornerMasks;
    juce::AffineTransform cornerTransform;
    juce::Rectangle<int> cornerSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EyesPanel)
};
