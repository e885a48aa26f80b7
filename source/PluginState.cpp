#include "PluginProcessor.h"

#include "parameters/InputGuards.h"
#include "parameters/XmlReader.h"

#include <cmath>

void ImbraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto stateCall = pendingProgram.supersede();
    auto state = apvts.copyState();
    state.setProperty (ib::ids::programAttribute, currentProgram, nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ImbraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto stateCall = pendingProgram.supersede();

    // JUCE's binary wrapper (copyXmlToBinary): magic number, text length, text.
    // The text is the stored length of it, at most what the block holds.
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return;

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const int textLength = juce::jmin (sizeInBytes - 8, storedLength);
    if (textLength <= 0)
        return;

    auto xml = ib::xml::parse (bytes + 8, (size_t) textLength);

    // Not hasTagName: it asserts when only the letter case differs, which we accept.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ib::ids::stateType))
        return;

    ib::guard::tidyAttributes (*xml);
    auto stored = juce::ValueTree::fromXml (*xml);
    if (! stored.isValid())
        return;

    // The live tree keeps its own type whatever the case of the stored root,
    // so that later blocks are written with the proper root again.
    juce::ValueTree tree { juce::Identifier (ib::ids::stateType) };
    tree.copyPropertiesAndChildrenFrom (stored, nullptr);

    const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    // The parameter tree would apply one copy of a repeated parameter and save
    // into another, so the state saved next would restore differently. The
    // first copy is the one that counts.
    juce::StringArray seen;
    for (int i = 0; i < tree.getNumChildren();)
    {
        const auto id = tree.getChild (i).getProperty (idProperty).toString();
        if (id.isNotEmpty() && seen.contains (id))
            tree.removeChild (i, nullptr);
        else
        {
            seen.add (id);
            ++i;
        }
    }

    // Stored values are read here, as numbers, so that the parameter tree gets
    // no text to parse. A value stored as "nan" keeps the parameter's current
    // value: no range clamps a NaN, and it would stay in the parameter and go
    // back into every later block. Other values are clamped to the range, so
    // that the next saved block holds what the parameter took. A parameter
    // without a value takes its default, written out for the same reason.
    for (auto child : tree)
    {
        // The parameter tree matches children by "id" alone, whatever their type.
        auto* param = apvts.getParameter (child.getProperty (idProperty).toString());
        if (param == nullptr)
            continue;

        const auto& range = param->getNormalisableRange();
        const auto& storedValue = child.getProperty (valueProperty);
        double value = storedValue.isString() ? ib::guard::readNumber (storedValue.toString()) : (double) storedValue;
        if (! child.hasProperty (valueProperty))
            value = param->convertFrom0to1 (param->getDefaultValue());
        else if (std::isnan (value))
            value = param->convertFrom0to1 (param->getValue());
        child.setProperty (valueProperty, juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
    }

    // A parameter the block does not mention keeps its current value; the tree
    // would otherwise reset it to its default.
    for (const auto* id : ib::ids::all)
    {
        auto* param = apvts.getParameter (id);
        if (param == nullptr || tree.getChildWithProperty (idProperty, juce::String (id)).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, juce::String (id), nullptr);
        child.setProperty (valueProperty, param->convertFrom0to1 (param->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    // Read as JUCE reads an int, but a number out of int's range counts as no number.
    const auto& program = tree.getProperty (ib::ids::programAttribute);
    currentProgram = ! tree.hasProperty (ib::ids::programAttribute) ? 0
                     : program.isString()                           ? ib::guard::readInt (program.toString(), 0)
                                                                    : (int) program;
    setListenMode (ib::ListenMode::stereo);
    apvts.replaceState (tree);
}
