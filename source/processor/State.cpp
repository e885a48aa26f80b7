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
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ib::ids::stateType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    currentProgram = tree.hasProperty (ib::ids::programAttribute)
                         ? (int) tree.getProperty (ib::ids::programAttribute)
                         : 0;
    apvts.replaceState (tree);
}
