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

int ImbraProcessor::getCurrentProgram() { return currentProgram; }

void ImbraProcessor::setCurrentProgram (int index)
{
    const auto& presets = ibFactoryPresets();
    if ((unsigned) index >= presets.size())
        return;

    currentProgram = index;
    const auto& p = presets[(size_t) index];

    const std::pair<const char*, float> values[] = {
        { ib::ids::width, p.width },
        { ib::ids::bassMono, p.bassMono ? 1.0f : 0.0f },
        { ib::ids::bassHz, p.bassHz },
        { ib::ids::protect, p.protect ? 1.0f : 0.0f },
    };

    for (const auto& [id, value] : values)
    {
        if (auto* param = apvts.getParameter (id))
        {
            const float normalised = param->convertTo0to1 (value);
            param->setValue (normalised);
            param->sendValueChangedMessageToListeners (normalised);
        }
    }
}

const juce::String ImbraProcessor::getProgramName (int index)
{
    const auto& presets = ibFactoryPresets();
    if ((unsigned) index >= presets.size() || presets[(size_t) index].name == nullptr)
        return {};
    return juce::String (presets[(size_t) index].name);
}

void ImbraProcessor::changeProgramName (int, const juce::String&) {}
