#include "PluginEditor.h"

ImbraEditor::ImbraEditor (ImbraProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (880, 660);
}

ImbraEditor::~ImbraEditor() = default;

void ImbraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
