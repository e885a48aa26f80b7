/*
 * Builds the parameter layout by walking the parameter table once, making a switch or a float
 * parameter from each row.
 */
#include "PluginProcessor.h"
#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout ImbraProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& facts : ib::parameterTable)
    {
        const juce::ParameterID id { facts.id, ib::parameterVersionHint };

        if (facts.kind == ib::ParameterKind::onOff)
        {
            // A switch needs no range or text functions, so the row ends here.
            layout.add (std::make_unique<ib::SwitchParameter> (id, facts.name, facts.defaultValue > 0.5f));
            continue;
        }

        auto attributes = juce::AudioParameterFloatAttributes();
        // The with... calls return a changed copy, hence the reassignment. The lambda holds the
        // function pointer by value because it outlives this loop; a row without one keeps JUCE's
        // own text.
        if (auto* toText = facts.toText)
            attributes = attributes.withStringFromValueFunction ([toText] (float v, int) { return toText (v); });
        if (auto* fromText = facts.fromText)
            attributes = attributes.withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); });

        layout.add (std::make_unique<ib::FloatParameter> (id, facts.name, ib::rangeOf (facts), facts.defaultValue,
                                                           attributes));
    }

    return layout;
}
