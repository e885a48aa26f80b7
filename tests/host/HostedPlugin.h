#pragma once

#include "PluginLoading.h"

#include <functional>
#include <memory>

// What a host sees of our hosted plug-in: parameters by name, the message
// loop, and the plug-in's own block inside a hosted VST3 state.
namespace qzhost
{
// The first hosted parameter with this name that is not the host's bypass
// switch: the VST3 wrapper appends its own "Bypass" after the plug-in's
// parameters, the LV2 host puts one called "Bypass" first.
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter() && param->getName (1024) == name)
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
    for (int waited = 0; waited < maxMilliseconds; waited += 20)
    {
        if (done())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return done();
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
} // namespace qzhost
