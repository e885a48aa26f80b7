#pragma once

#include "PluginLoading.h"
#include "support/MessageLoop.h"

#include <functional>
#include <memory>
#include <vector>

// What a host sees of our hosted plug-in: parameters by name, the message
// loop, and the plug-in's own block inside a hosted VST3 state.
namespace qzhost
{
// The host's own bypass switch when it is an addition of the host or wrapper
// and not one of our parameters: JUCE's LV2 host puts one called "Bypass" (for
// the plug-in's "enabled" port) in front of ours. Under VST3 the host's bypass
// is our own "Bypass".
inline bool isAddedBypass (juce::AudioProcessor& p, const juce::AudioProcessorParameter* param)
{
    if (param == nullptr || param != p.getBypassParameter())
        return false;
    for (auto* other : p.getParameters())
        if (other != param && other->getName (1024) == param->getName (1024))
            return true;
    return false;
}

// Our parameters in the host's order, without what the host or the wrapper adds
// (an added bypass switch, the program selector).
inline std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioProcessor& p)
{
    std::vector<juce::AudioProcessorParameter*> own;
    for (auto* param : p.getParameters())
        if (! isAddedBypass (p, param) && param->getName (1024) != "Program")
            own.push_back (param);
    return own;
}

// The first hosted parameter with this name that is not an added bypass switch.
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (! isAddedBypass (p, param) && param->getName (1024) == name)
            return param;
    return nullptr;
}

inline juce::String textOf (juce::AudioProcessor& p, const juce::String& name)
{
    if (auto* param = findParameter (p, name))
        return param->getText (param->getValue(), 1024);
    return "<no parameter " + name + ">";
}

// Sets a hosted parameter from a text, the way a host's text entry does.
inline bool setFromText (juce::AudioProcessor& p, const juce::String& name, const juce::String& text)
{
    auto* param = findParameter (p, name);
    if (param == nullptr)
        return false;
    param->setValueNotifyingHost (param->getValueForText (text));
    return true;
}

// Runs the message loop in short slices until `done` holds or the time is up.
// The plug-in may answer from its own message thread, so a fixed single slice
// is not enough.
inline bool pumpUntil (const std::function<bool()>& done, int maxMilliseconds = 3000)
{
    constexpr int slice = 20;
    return qztest::pumpUntil (done, maxMilliseconds / slice, slice);
}

inline void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A hosted VST3 state is the host's XML around the component's stream, which
// starts with the plug-in's own block and ends with the wrapper's private data.
struct Vst3State
{
    std::unique_ptr<juce::XmlElement> outer;
    juce::MemoryBlock stream;
    size_t pluginBlockSize = 0;

    static Vst3State from (const juce::MemoryBlock& hostBlock)
    {
        Vst3State s;
        s.outer = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
        if (s.outer == nullptr)
            return s;

        if (auto* component = s.outer->getChildByName ("IComponent"))
            s.stream.fromBase64Encoding (component->getAllSubText());

        if (s.stream.getSize() >= 9)
        {
            const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (s.stream.getData()) + 4);
            if (length + 9u <= s.stream.getSize())
                s.pluginBlockSize = length + 9u;
        }
        return s;
    }

    std::unique_ptr<juce::XmlElement> pluginXml() const
    {
        if (pluginBlockSize == 0)
            return {};
        return juce::AudioProcessor::getXmlFromBinary (stream.getData(), (int) pluginBlockSize);
    }

    // The host block again, with the plug-in's XML replaced.
    juce::MemoryBlock withPluginXml (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock newStream;
        juce::AudioProcessor::copyXmlToBinary (xml, newStream);
        newStream.append (static_cast<const char*> (stream.getData()) + pluginBlockSize,
                          stream.getSize() - pluginBlockSize);

        juce::XmlElement copy (*outer);
        if (auto* component = copy.getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (newStream.toBase64Encoding());
        }

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (copy, result);
        return result;
    }
};
// A hosted LV2 state is lilv's Turtle text; the plug-in's own block is in it as
// one string literal in JUCE's base-64 form ("<size>.<characters>").
struct Lv2State
{
    juce::String turtle;
    int literalStart = -1, literalEnd = -1; // the literal's characters, without quotes
    juce::MemoryBlock pluginBlock;

    static Lv2State from (const juce::MemoryBlock& hostBlock)
    {
        Lv2State s;
        s.turtle = juce::String::fromUTF8 (static_cast<const char*> (hostBlock.getData()), (int) hostBlock.getSize());
        for (int quote = s.turtle.indexOfChar ('"'); quote >= 0; quote = s.turtle.indexOfChar (quote + 1, '"'))
        {
            const int end = s.turtle.indexOfChar (quote + 1, '"');
            if (end < 0)
                break;
            const auto literal = s.turtle.substring (quote + 1, end);
            juce::MemoryBlock block;
            if (literal.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")
                && literal.containsChar ('.') && block.fromBase64Encoding (literal)
                && juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) != nullptr)
            {
                s.literalStart = quote + 1;
                s.literalEnd = end;
                s.pluginBlock = block;
                break;
            }
            quote = end;
        }
        return s;
    }

    std::unique_ptr<juce::XmlElement> pluginXml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (pluginBlock.getData(), (int) pluginBlock.getSize());
    }

    juce::MemoryBlock withPluginXml (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        const auto text = turtle.substring (0, literalStart) + block.toBase64Encoding() + turtle.substring (literalEnd);
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
};

// The plug-in's own saved block, from the state a host takes of it.
inline std::unique_ptr<juce::XmlElement> ownStateXml (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return p.getPluginDescription().pluginFormatName == "VST3" ? Vst3State::from (block).pluginXml()
                                                               : Lv2State::from (block).pluginXml();
}

// The plug-in's own plain value of a parameter, as its saved block holds it.
inline juce::String ownStoredValue (juce::AudioPluginInstance& p, const juce::String& id)
{
    if (auto xml = ownStateXml (p))
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");
    return "<no value for " + id + ">";
}
} // namespace qzhost
