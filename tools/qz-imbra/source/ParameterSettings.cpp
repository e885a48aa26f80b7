/*
 * Turns the settings typed on the command line into parameter values on an ImbraProcessor, and
 * turns a processor's values back into readable text. applySettings is the main path: it loads
 * presets, then hands each parameter option to setFromText, which parses, checks and sets it.
 * Errors travel back as one line that names the option at fault. The neutral settings take a
 * separate path, from a small table that both applies and describes them.
 */
#include "ParameterSettings.h"

#include "PluginProcessor.h"
#include "parameters/ParameterTable.h"
#include "presets/PresetFiles.h"

#include <cmath>

namespace qzcli
{
namespace
{
// A float parameter is typed in the unit of its value text (width in percent).
const ib::ParameterFacts* floatUnitFor (const juce::String& id)
{
    // Null means "treat as a switch" to the caller, whether the id is missing from the table or
    // its kind is not continuous.
    const auto* facts = ib::findParameter (id.toRawUTF8());
    return facts != nullptr && facts->kind == ib::ParameterKind::continuous ? facts : nullptr;
}

bool setFromText (juce::RangedAudioParameter& param, const ParameterOption& opt, juce::String& error)
{
    const auto text = opt.text.trim();

    if (auto* unit = floatUnitFor (opt.id))
    {
        const auto& range = param.getNormalisableRange();
        const auto rangeText = "(" + param.getText (0.0f, 64) + " to " + param.getText (1.0f, 64) + ")";

        double typed = 0.0;
        if (! parseNumberWithUnit (text, unit->unit, typed))
        {
            error = opt.option + ": '" + opt.text + "' is not a number " + rangeText;
            return false;
        }

        // The text is in display units, the range in plain ones: width shows 100 % at 1.0, so a
        // typed 150 becomes 1.5.
        const double plain = typed / (double) unit->textScale;
        // A millionth of the span absorbs rounding, so a value typed exactly at either end is not
        // refused.
        const double tolerance = 1.0e-6 * (range.end - range.start);
        if (plain < range.start - tolerance || plain > range.end + tolerance)
        {
            error = opt.option + ": '" + opt.text + "' is out of range " + rangeText;
            return false;
        }

        // Both calls work on the normalised 0 to 1 scale; convertFrom0to1 below brings the result
        // back to plain units for the comparison.
        const float normalised = param.getValueForText (text);
        param.setValueNotifyingHost (normalised);

        // The parameter's reading of the text must agree with ours.
        const double applied = param.convertFrom0to1 (param.getValue());
        // Half a step is allowed because the parameter may snap to its interval: with steps of
        // 0.1, a difference of 0.05 still passes. On failure the parameter keeps the value just
        // set.
        if (std::abs (applied - plain) > (double) range.interval * 0.5 + tolerance)
        {
            error = opt.option + ": '" + opt.text + "' could not be read " + rangeText;
            return false;
        }
        return true;
    }

    bool on = false;
    if (! parseSwitch (text, on))
    {
        error = opt.option + ": '" + opt.text + "' is out of range (on or off)";
        return false;
    }
    // Passing only "on" or "off" means the parameter's own text function need not know words such
    // as "yes" or "1".
    param.setValueNotifyingHost (param.getValueForText (on ? "on" : "off"));
    return true;
}
} // namespace

// Leaves `index` untouched when nothing matches.
bool findFactoryPreset (const juce::String& nameOrIndex, int& index)
{
    const auto& presets = ibFactoryPresets();
    const auto t = nameOrIndex.trim();

    // One to five digits are read only as an index, with no fallback to names; "-1" or a longer
    // number is looked up as a name.
    if (t.isNotEmpty() && t.length() < 6 && t.containsOnly ("0123456789"))
    {
        const int i = t.getIntValue();
        if (i >= 0 && i < (int) presets.size())
        {
            index = i;
            return true;
        }
        return false;
    }

    // The exact pass covers the whole list first, so an earlier preset differing only in case
    // cannot win over an exact match.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < presets.size(); ++i)
        {
            const juce::String name (presets[i].name);
            if (pass == 0 ? name == t : name.equalsIgnoreCase (t))
            {
                index = (int) i;
                return true;
            }
        }
    return false;
}

juce::String listFactoryPresets()
{
    juce::StringArray items;
    const auto& presets = ibFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        items.add (juce::String ((int) i) + " \"" + presets[i].name + "\"");
    return items.joinIntoString (", ");
}

bool applySettings (ImbraProcessor& processor, const Options& options, juce::String& error)
{
    if (options.hasPreset)
    {
        int index = -1;
        if (! findFactoryPreset (options.preset, index))
        {
            error = "--preset: unknown factory preset '" + options.preset + "' (choose " + listFactoryPresets() + ")";
            return false;
        }
        processor.setCurrentProgram (index);
    }

    if (options.hasSuono)
    {
        const auto folder = qzpresets::folderFor (userPresetPlugin);
        const auto names = qzpresets::listNames (userPresetPlugin);
        // Case matters here, unlike for factory presets. Checking the name before loading keeps an
        // unknown name and an unreadable file as separate errors.
        if (! names.contains (options.suono))
        {
            error = "--suono: unknown user preset '" + options.suono + "' in " + folder.getFullPathName()
                    + (names.isEmpty() ? juce::String (" (there are none)")
                                       : " (choose " + names.joinIntoString (", ") + ")");
            return false;
        }
        if (! qzpresets::load (processor, userPresetPlugin, options.suono))
        {
            error = "--suono: " + folder.getChildFile (options.suono + qzpresets::fileSuffix).getFullPathName()
                    + ": not a readable preset file";
            return false;
        }
    }

    // A repeated option is applied each time, so the last one wins: "--width 120 --width 150" ends
    // at 150.
    for (const auto& opt : options.parameters)
    {
        auto* param = processor.apvts.getParameter (opt.id);
        if (param == nullptr)
        {
            error = opt.option + ": no such parameter";
            return false;
        }
        if (! setFromText (*param, opt, error))
            return false;
    }
    return true;
}

namespace
{
// Plain values, not normalised ones; applyNeutralSettings converts them through each parameter's
// range.
constexpr std::pair<const char*, float> neutralValues[] = {
    { ib::ids::width, 1.0f },
    { ib::ids::bassMono, 0.0f },
    { ib::ids::protect, 0.0f },
    { ib::ids::output, 0.0f },
    { ib::ids::bypass, 0.0f },
};
} // namespace

void applyNeutralSettings (ImbraProcessor& processor)
{
    for (const auto& [id, value] : neutralValues)
        if (auto* param = processor.apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Works on a temporary processor, so no caller's settings are disturbed.
juce::String describeNeutralSettings()
{
    ImbraProcessor p;
    applyNeutralSettings (p);
    juce::StringArray parts;
    // Wrapping the id in a juce::String compares the characters rather than the pointers.
    for (const auto& [id, value] : neutralValues)
        if (auto* param = p.apvts.getParameter (id); param != nullptr && juce::String (id) != ib::ids::bypass)
            parts.add (param->getName (64) + " " + param->getCurrentValueAsText());
    return parts.joinIntoString (", ");
}

juce::String describeSettings (ImbraProcessor& processor)
{
    juce::StringArray parts;
    // An id without a parameter is skipped, not reported.
    for (const auto* id : ib::ids::all)
        if (auto* param = processor.apvts.getParameter (id))
            parts.add (param->getName (64) + " " + param->getCurrentValueAsText());
    return parts.joinIntoString (", ");
}
} // namespace qzcli
