#pragma once

#include "PluginProcessor.h"

class ImbraEditor : public juce::AudioProcessorEditor
{
public:
    explicit ImbraEditor (ImbraProcessor&);
    ~ImbraEditor() override;

    void paint (juce::Graphics&) override;

private:
    ImbraProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImbraEditor)
};
