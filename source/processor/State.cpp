#include "PluginProcessor.h"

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
    // would otherwise reset it to its default.
    const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");
    for (const auto* id : ib::ids::all)
    {
        if (tree.getChildWithProperty (idProperty, juce::String (id)).isValid())
            continue;

        if (auto* param = apvts.getParameter (id))
        {
            juce::ValueTree child (paramType);
            child.setProperty (idProperty, juce::String (id), nullptr);
            child.setProperty (valueProperty, param->convertFrom0to1 (param->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    currentProgram = tree.hasProperty (ib::ids::programAttribute)
                         ? (int) tree.getProperty (ib::ids::programAttribute)
                         : 0;
    apvts.replaceState (tree);
}
