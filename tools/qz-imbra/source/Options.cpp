#include "Options.h"

#include "processor/ParameterTable.h"

#include <cmath>

namespace qzcli
{
namespace
{
const char* commandName (Command c)
{
    switch (c)
    {
        case Command::render:   return "render";
        case Command::analyse:  return "analyse";
        case Command::snapshot: return "snapshot";
        case Command::demo:     return "demo";
        case Command::help:     break;
    }
    return "help";
}

bool parseCommand (const juce::String& word, Command& c)
{
    if (word == "render")                       { c = Command::render; return true; }
    if (word == "analyse" || word == "analyze") { c = Command::analyse; return true; }
    if (word == "snapshot")                     { c = Command::snapshot; return true; }
    if (word == "demo")                         { c = Command::demo; return true; }
    return false;
}

bool isHelpWord (const juce::String& s)
{
    return s == "--help" || s == "-h" || s == "help";
}

bool parseWholeNumber (const juce::String& text, int lo, int hi, int& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 9 || ! t.containsOnly ("0123456789"))
        return false;
    const int v = t.getIntValue();
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}
} // namespace

bool parseNumberWithUnit (const juce::String& text, const juce::String& unit, double& value)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    const auto start = p;

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (juce::CharacterFunctions::isDigit (*p)) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit (*p)) { ++p; ++digits; }
    }
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        auto q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        int expDigits = 0;
        while (juce::CharacterFunctions::isDigit (*q)) { ++q; ++expDigits; }
        if (expDigits > 0)
            p = q;
    }

    const auto numberLength = (int) (p - start);
    const auto rest = t.substring (numberLength).trim();
    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit))
        return false;

    const double v = t.substring (0, numberLength).getDoubleValue();
    if (! std::isfinite (v))
        return false;
    value = v;
    return true;
}

bool parseSwitch (const juce::String& text, bool& value)
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "yes" || t == "true" || t == "1")  { value = true;  return true; }
    if (t == "off" || t == "no" || t == "false" || t == "0") { value = false; return true; }
    return false;
}

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    options = {};

    if (args.isEmpty() || isHelpWord (args[0]))
    {
        options.command = Command::help;
        if (args.size() > 1)
        {
            Command topic;
            if (! parseCommand (args[1], topic))
            {
                error = "no help on '" + args[1] + "': commands are render, analyse, snapshot, demo";
                return false;
            }
            options.helpTopic = commandName (topic);
        }
        return true;
    }

    if (! parseCommand (args[0], options.command))
    {
        error = "unknown command '" + args[0] + "' (commands: render, analyse, snapshot, demo; see qz-imbra --help)";
        return false;
    }

    const auto cmd = options.command;
    const juce::String name = commandName (cmd);
    const bool takesParameters = cmd == Command::render || cmd == Command::snapshot;
    const bool processesAudio = cmd != Command::demo;

    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto arg = args[i];

        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
        {
            options.command = Command::help;
            options.helpTopic = name;
            return true;
        }

        juce::String flag = arg, value;
        bool hasInlineValue = false;
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            flag = arg.upToFirstOccurrenceOf ("=", false, false);
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        auto takeValue = [&] (juce::String& out) -> bool
        {
            if (hasInlineValue)
            {
                out = value;
                return true;
            }
            if (i + 1 >= args.size())
            {
                error = flag + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };

        auto notFor = [&]() -> bool
        {
            error = flag + " is not an option of " + name + " (see qz-imbra " + name + " --help)";
            return false;
        };

        if (flag == "--stats")
        {
            if (! processesAudio)
                return notFor();
            if (hasInlineValue)
            {
                error = "--stats takes no value";
                return false;
            }
            options.stats = true;
            continue;
        }

        juce::String v;
        const ib::ParameterFacts* pf = nullptr;
        for (const auto& candidate : ib::parameterTable)
            if (flag == candidate.option)
                pf = &candidate;

        if (pf != nullptr)
        {
            if (! takesParameters)
                return notFor();
            if (! takeValue (v))
                return false;
            options.parameters.push_back ({ pf->option, pf->id, v });
        }
        else if (flag == "--preset")
        {
            if (! takesParameters)
                return notFor();
            if (! takeValue (v))
                return false;
            options.preset = v;
            options.hasPreset = true;
        }
        else if (flag == "--suono")
        {
            if (! takesParameters)
                return notFor();
            if (! takeValue (v))
                return false;
            options.suono = v;
            options.hasSuono = true;
        }
        else if (flag == "--block")
        {
            if (! processesAudio)
                return notFor();
            if (! takeValue (v))
                return false;
            if (! parseWholeNumber (v, 1, 65536, options.blockSize))
            {
                error = "--block: '" + v + "' is out of range (a whole number of samples from 1 to 65536)";
                return false;
            }
        }
        else if (flag == "--bits")
        {
            if (cmd != Command::render && cmd != Command::demo)
                return notFor();
            if (! takeValue (v))
                return false;
            int bits = 0;
            if (! parseWholeNumber (v, 8, 32, bits) || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
            {
                error = "--bits: '" + v + "' is out of range (8, 16, 24 or 32)";
                return false;
            }
            options.bits = bits;
        }
        else if (flag == "--report")
        {
            if (! processesAudio)
                return notFor();
            if (! takeValue (v))
                return false;
            if (v.trim().isEmpty())
            {
                error = "--report needs a file name";
                return false;
            }
            options.reportPath = v;
        }
        else if (flag == "--from")
        {
            if (cmd != Command::snapshot)
                return notFor();
            if (! takeValue (v))
                return false;
            options.input = v;
        }
        else if (flag == "--scale")
        {
            if (cmd != Command::snapshot)
                return notFor();
            if (! takeValue (v))
                return false;
            double s = 0.0;
            const bool percent = v.trim().endsWithChar ('%');
            if (! parseNumberWithUnit (v, "%", s))
                s = -1.0;
            if (percent)
                s *= 0.01;
            if (! (s >= 0.6 && s <= 2.0))
            {
                error = "--scale: '" + v + "' is out of range (0.6 to 2.0, or 60% to 200%)";
                return false;
            }
            options.scale = s;
        }
        else if (flag == "--seconds")
        {
            if (cmd != Command::demo)
                return notFor();
            if (! takeValue (v))
                return false;
            double s = 0.0;
            if (! parseNumberWithUnit (v, "s", s) || s < 1.0 || s > 3600.0)
            {
                error = "--seconds: '" + v + "' is out of range (1 to 3600)";
                return false;
            }
            options.demoSeconds = s;
        }
        else
        {
            error = "unknown option " + flag + " for " + name + " (see qz-imbra " + name + " --help)";
            return false;
        }
    }

    if (options.hasPreset && options.hasSuono)
    {
        error = "--preset and --suono cannot be combined: choose one";
        return false;
    }

    const int wanted = cmd == Command::render ? 2 : 1;
    if (positional.size() != wanted)
    {
        switch (cmd)
        {
            case Command::render:   error = "render needs an input and an output file: qz-imbra render IN OUT [options]"; break;
            case Command::analyse:  error = "analyse needs one input file: qz-imbra analyse IN [options]"; break;
            case Command::snapshot: error = "snapshot needs one output file: qz-imbra snapshot OUT.png [options]"; break;
            case Command::demo:     error = "demo needs one output file: qz-imbra demo OUT.wav"; break;
            case Command::help:     break;
        }
        return false;
    }

    for (const auto& p : positional)
    {
        if (p.trim().isEmpty())
        {
            error = "empty file name";
            return false;
        }
    }

    switch (cmd)
    {
        case Command::render:   options.input = positional[0]; options.output = positional[1]; break;
        case Command::analyse:  options.input = positional[0]; break;
        case Command::snapshot:
        case Command::demo:     options.output = positional[0]; break;
        case Command::help:     break;
    }
    return true;
}
} // namespace qzcli
