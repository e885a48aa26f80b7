#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Correlation meter: segment bar, scale and the history of recent readings.
class IBMeter : public juce::Component
{
public:
    IBMeter() = default;
    ~IBMeter() override;

    void paint (juce::Graphics&) override;

    float value = 1.0f;          // latest correlation
    std::vector<float> history;  // recent correlations, oldest first

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBMeter)
};
