/*
 * Turns each row of parameterTable into a host parameter: an on/off row becomes a SwitchParameter,
 * any other a FloatParameter with the row's range and text functions. The rows are added in table
 * order.
 */
#include "parameters/ParameterLayout.h"

#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"

namespace ib
{
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& facts : parameterTable)
    {
        const juce::ParameterID id { facts.id, parameterVersionHint };

        if (facts.kind == ParameterKind::onOff)
        {
            layout.add (std::make_unique<SwitchParameter> (id, facts.name, facts.defaultValue > 0.5f));
            continue;
        }

        auto attributes = juce::AudioParameterFloatAttributes();
        // The lambda keeps its own copy of the function pointer, because it is called long after
        // this loop. With a null pointer JUCE's own conversion stays.
        if (auto* toText = facts.toText)
            attributes = attributes.withStringFromValueFunction ([toText] (float v, int) { return toText (v); });
        if (auto* fromText = facts.fromText)
            attributes = attributes.withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); });

        layout.add (std::make_unique<FloatParameter> (id, facts.name, rangeOf (facts), facts.defaultValue,
                                                      attributes));
    }

    return layout;
}
} // namespace ib
