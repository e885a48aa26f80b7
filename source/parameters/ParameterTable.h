#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <stdexcept>
#include <string_view>

#include "parameters/ParamIDs.h"
#include "parameters/ParameterText.h"

// Everything known about each parameter, in one place: the layout, the
// window's defaults, the command line and the tests read it from here.
namespace ib
{
enum class ParameterKind
{
    continuous, // juce::AudioParameterFloat
    onOff       // juce::AudioParameterBool: on when its plain value is above 0.5
};

struct ParameterFacts
{
    const char* id;   // one of ib::ids; stored in sessions and presets
    const char* name; // what hosts show
    ParameterKind kind;

    // Plain units. A switch runs from 0 to 1 in one step.
    float start, end, interval;
    // The plain value at the middle of the normalised range; it sets the skew
    // (the midpoint of the range makes it linear).
    float middle;
    float defaultValue;

    // The unit of the value text and of a number typed on the command line,
    // and the factor from the plain value to that number (width reads in
    // percent). Empty for switches.
    const char* unit;
    float textScale;

    // nullptr: JUCE's own texts for switches.
    juce::String (*toText) (float);
    float (*fromText) (const juce::String&);

    // The command line's option and the placeholder of its value in the help.
    const char* option;
    const char* optionValue;
};

// Every parameter is created with this version hint.
inline constexpr int parameterVersionHint = 1;

// Host order. The order, IDs, names, ranges and defaults are part of every
// saved session: never change them.
inline constexpr std::array<ParameterFacts, 6> parameterTable { {
    { ids::width, "Width", ParameterKind::continuous, 0.0f, 3.0f, 0.01f, 1.0f, 1.0f,
      "%", 100.0f, text::widthToText, text::widthFromText, "--width", "W" },
    { ids::bassMono, "Mono Bass", ParameterKind::onOff, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f,
      "", 1.0f, nullptr, nullptr, "--bass-mono", "on|off" },
    { ids::bassHz, "Mono Bass Freq", ParameterKind::continuous, 20.0f, 400.0f, 1.0f, 120.0f, 120.0f,
      "Hz", 1.0f, text::hertzToText, text::numberFromText, "--bass-hz", "F" },
    { ids::protect, "Protezione", ParameterKind::onOff, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f,
      "", 1.0f, nullptr, nullptr, "--protect", "on|off" },
    { ids::output, "Output", ParameterKind::continuous, -12.0f, 12.0f, 0.1f, 0.0f, 0.0f,
      "dB", 1.0f, text::decibelsToText, text::numberFromText, "--output", "G" },
    { ids::bypass, "Bypass", ParameterKind::onOff, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f,
      "", 1.0f, nullptr, nullptr, "--bypass", "on|off" },
} };

namespace detail
{
constexpr bool sameOrderAsIds()
{
    if (std::size (ids::all) != parameterTable.size())
        return false;
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (std::string_view (parameterTable[i].id) != ids::all[i])
            return false;
    return true;
}
} // namespace detail
static_assert (detail::sameOrderAsIds(), "ib::ids::all and the table list the parameters in one order");

// The row of an ID; nullptr for an ID that is not ours.
constexpr const ParameterFacts* findParameter (std::string_view id) noexcept
{
    for (const auto& facts : parameterTable)
        if (id == facts.id)
            return &facts;
    return nullptr;
}

// The row of one of the IDs in ib::ids. Any other ID is a programming error:
// it fails to compile where this is evaluated at compile time.
constexpr const ParameterFacts& parameterFacts (std::string_view id)
{
    if (const auto* facts = findParameter (id))
        return *facts;
    throw std::invalid_argument ("not a parameter ID");
}

// skew = ln 0.5 / ln ((middle - start) / (end - start)), in single precision.
float skewOf (const ParameterFacts& facts);

juce::NormalisableRange<float> rangeOf (const ParameterFacts& facts);
} // namespace ib
