#include "PluginProcessor.h"

int ImbraProcessor::getNumPrograms() { return (int) ibFactoryPresets().size(); }

int ImbraProcessor::getCurrentProgram()
{
    // A restored state may carry any index. JUCE's VST3 wrapper turns it into
    // its program parameter as index / 6 without a limit, and then selects
    // program 6 for anything above: the restored parameters would be replaced.
    // That wrapper gets the nearest valid index; everyone else the stored one.
    if (wrapperType == wrapperType_VST3)
        return juce::jlimit (0, getNumPrograms() - 1, currentProgram);

    return currentProgram;
}

void ImbraProcessor::setCurrentProgram (int index)
{
    if ((unsigned) index >= ibFactoryPresets().size())
        return;

    currentProgram = index;
    setListenMode (ib::ListenMode::stereo);

    // JUCE's VST3 wrapper tells the host at once only on the message thread.
    if (wrapperType == wrapperType_VST3 && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingProgram.choose (index);
        return;
    }
    pendingProgram.cancel();
    applyProgram (index);
}

void ImbraProcessor::applyProgram (int index)
{
    const auto& p = ibFactoryPresets()[(size_t) index];
    const float values[] = { p.width, p.bassMono ? 1.0f : 0.0f, p.bassHz, p.protect ? 1.0f : 0.0f };
    static_assert (std::size (values) == std::size (ib::ids::programParameters));

    for (size_t i = 0; i < std::size (values); ++i)
        if (auto* param = apvts.getParameter (ib::ids::programParameters[i]))
            param->setValueNotifyingHost (param->convertTo0to1 (values[i]));
}

const juce::String ImbraProcessor::getProgramName (int index)
{
    const auto& presets = ibFactoryPresets();
    if ((unsigned) index >= presets.size() || presets[(size_t) index].name == nullptr)
        return {};
    return juce::String::fromUTF8 (presets[(size_t) index].name);
}

void ImbraProcessor::changeProgramName (int, const juce::String&) {}
