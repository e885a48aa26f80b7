#include "PluginProcessor.h"

#include <cmath>

void ImbraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (ib::ids::programAttribute, currentProgram, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ImbraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    // Not hasTagName: it asserts when only the letter case differs, which we accept.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ib::ids::stateType))
        return;

    auto stored = juce::ValueTree::fromXml (*xml);
    if (! stored.isValid())
        return;

    // The live tree keeps its own type whatever the case of the stored root,
    // so that later blocks are written with the proper root again.
    juce::ValueTree tree (juce::Identifier (ib::ids::stateType));
    tree.copyPropertiesAndChildrenFrom (stored, nullptr);

    // A parameter the block does not mention keeps its current value; the tree
    // would otherwise reset it to its default. So does one stored as "nan":
    // no range clamps a NaN, and it would stay in the parameter and go back
    // into every later block.
    const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");
    for (const auto* id : ib::ids::all)
    {
        auto* param = apvts.getParameter (id);
        if (param == nullptr)
            continue;

        const float current = param->convertFrom0to1 (param->getValue());
        auto child = tree.getChildWithProperty (idProperty, juce::String (id));

        if (! child.isValid())
        {
            child = juce::ValueTree (paramType);
            child.setProperty (idProperty, juce::String (id), nullptr);
            child.setProperty (valueProperty, current, nullptr);
            tree.appendChild (child, nullptr);
        }
        else if (child.hasProperty (valueProperty) && std::isnan ((double) child.getProperty (valueProperty)))
        {
            child.setProperty (valueProperty, current, nullptr);
        }
    }

    currentProgram = tree.hasProperty (ib::ids::programAttribute)
                         ? (int) tree.getProperty (ib::ids::programAttribute)
                         : 0;
    apvts.replaceState (tree);
}
