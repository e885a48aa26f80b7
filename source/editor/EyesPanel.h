#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The animated eyes over the wave field. Paints only; the panel's refresh
// tick writes the state below and repaints.
class EyesPanel : public juce::Component
{
public:
    EyesPanel();
    ~EyesPanel() override;

    void paint (juce::Graphics&) override;

    juce::Image halfImage;
    juce::Image openImage;
    juce::Image halfRedImage;
    juce::Image openRedImage;

    float clock = 0.0f;
    float widthLevel = 1.0f;
    float redLevel = 0.0f;
    bool alert = false;
    int tick = 0;

private:
    // Storage for the two eye layers flattened into one picture. Rebuilt in
    // every paint; only the pixel memory is kept, so no paint allocates it.
    juce::Image layerScratch;
    // Storage for the outline of the parts of an eye image that carry ink.
    juce::Path clipScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EyesPanel)
};
