#include "PluginProcessor.h"
#include "processor/ParameterText.h"

#include <cmath>

namespace
{
// Skew that puts `centre` at the middle of the normalised range (single precision).
float skewForCentre (float start, float end, float centre)
{
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ImbraProcessor::createLayout()
{
    using namespace ib;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::width, 1 }, "Width",
        juce::NormalisableRange<float> (0.0f, 3.0f, 0.01f, skewForCentre (0.0f, 3.0f, 1.0f)),
        1.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return text::widthToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return text::widthFromText (t); })));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::bassMono, 1 }, "Mono Bass", true));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::bassHz, 1 }, "Mono Bass Freq",
        juce::NormalisableRange<float> (20.0f, 400.0f, 1.0f, skewForCentre (20.0f, 400.0f, 120.0f)),
        120.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return text::hertzToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return text::numberFromText (t); })));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::protect, 1 }, "Protezione", false));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { ids::output, 1 }, "Output",
        juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f, 1.0f),
        0.0f,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([] (float v, int) { return text::decibelsToText (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return text::numberFromText (t); })));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::bypass, 1 }, "Bypass", false));

    return layout;
}
