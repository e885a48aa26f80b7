#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "PluginProcessor.h"

// Goniometer: the newest mid/side points of the output on a round scope.
class IBGonio : public juce::Component
{
public:
    IBGonio() = default;
    ~IBGonio() override;

    void paint (juce::Graphics&) override;

    std::vector<ScopePoint> points; // newest points, oldest first
    bool alert = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBGonio)
};
