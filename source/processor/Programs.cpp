#include "PluginProcessor.h"

const std::vector<IBFactoryPreset>& ibFactoryPresets()
{
    static const std::vector<IBFactoryPreset> table {
        { "Default",                 1.0f, true, 120.0f, false },
        { "Allarga leggero",         1.3f, true, 120.0f, false },
        { "Allarga ampio",           1.8f, true, 150.0f, true },
        { "Pad e archi larghissimi", 2.4f, true, 200.0f, true },
        { "Master sicuro",           1.4f, true, 100.0f, true },
        { "Controllo mono (0%)",     0.0f, true, 120.0f, false },
        { "Stringi (70%)",           0.7f, true, 120.0f, false },
    };
    return table;
}

int ImbraProcessor::getNumPrograms() { return (int) ibFactoryPresets().size(); }

int ImbraProcessor::getCurrentProgram()
{
    // A restored state may carry any index. JUCE's VST3 wrapper turns it into
    // its program parameter as index / 6 without a limit, and then selects
    // program 6 for anything above: the restored parameters would be replaced.
    // That wrapper gets the nearest valid index; everyone else the stored one.
    if (wrapperType == wrapperType_VST3)
    {
        // Right after a restore the wrapper asks here, from the host's thread.
        programAnnouncer.announceRestoredValues();
        return juce::jlimit (0, getNumPrograms() - 1, currentProgram);
    }

    return currentProgram;
}

void ImbraProcessor::setCurrentProgram (int index)
{
    const auto& presets = ibFactoryPresets();
    if ((unsigned) index >= presets.size())
        return;

    currentProgram = index;
    if (wrapperType == wrapperType_VST3)
        programAnnouncer.programChosen();
    setListenMode (ib::ListenMode::stereo);
    const auto& p = presets[(size_t) index];

    const float values[] = { p.width, p.bassMono ? 1.0f : 0.0f, p.bassHz, p.protect ? 1.0f : 0.0f };
    static_assert (std::size (values) == std::size (ib::ids::programParameters));

    for (size_t i = 0; i < std::size (values); ++i)
    {
        if (auto* param = apvts.getParameter (ib::ids::programParameters[i]))
        {
            const float normalised = param->convertTo0to1 (values[i]);
            param->setValue (normalised);
            param->sendValueChangedMessageToListeners (normalised);
        }
    }

    if (wrapperType == wrapperType_VST3)
        programAnnouncer.announceLater();
}

const juce::String ImbraProcessor::getProgramName (int index)
{
    const auto& presets = ibFactoryPresets();
    if ((unsigned) index >= presets.size() || presets[(size_t) index].name == nullptr)
        return {};
    return juce::String::fromUTF8 (presets[(size_t) index].name);
}

void ImbraProcessor::changeProgramName (int, const juce::String&) {}
