/*
 * Runs the command line parser over tables of words, without creating any of the files they name.
 * parseArguments either fills an Options or returns false with a message, and each row starts from
 * a fresh Options, so defaults can be seen and nothing carries over between rows. Accepted lines,
 * gate rules and refused lines each have their own table. The last test calls parseNumberWithUnit
 * and parseSwitch directly, as strict readers of a single value.
 */
#include <gtest/gtest.h>

#include "Options.h"

#include <functional>

using namespace qzcli;

namespace
{
// The words leave out the program's name: the first one is the command.
juce::StringArray argsOf (const std::vector<const char*>& words)
{
    juce::StringArray args;
    for (auto* w : words)
        args.add (w);
    return args;
}
} // namespace

TEST (Options, CommandLinesThatParse)
{
    struct Row
    {
        std::vector<const char*> args;
        // A function and not a set of expected values, as each row cares about different fields.
        std::function<void (const Options&)> check;
    };
    // The first row fixes the defaults, among them a block size of 512. Its 0 for bits is not a
    // value that --bits accepts (8, 16, 24 or 32), so it can only mean that none was given.
    const Row rows[] = {
        { { "render", "a.wav", "b.flac" },
          [] (const Options& o) {
              EXPECT_EQ (o.command, Command::render);
              EXPECT_EQ (o.input, "a.wav");
              EXPECT_EQ (o.output, "b.flac");
              EXPECT_EQ (o.blockSize, 512);
              EXPECT_EQ (o.bits, 0);
              EXPECT_TRUE (o.parameters.empty());
          } },
        { { "render", "--width", "150%", "a.wav", "--output", "-3.0", "b.wav", "--bass-mono=off" },
          [] (const Options& o) {
              // Parameters keep the order of the command line, whichever file names stand between
              // them.
              ASSERT_EQ (o.parameters.size(), 3u);
              EXPECT_EQ (o.parameters[0].id, "width");
              // The value stays as typed, percent sign included; the parser does not turn it into
              // a number here.
              EXPECT_EQ (o.parameters[0].text, "150%");
              // A negative value after its option is a value, not an option.
              EXPECT_EQ (o.parameters[1].id, "output");
              EXPECT_EQ (o.parameters[1].text, "-3.0");
              // The option is spelt --bass-mono but stored under the parameter's id, bassMono. The
              // value may follow "=" as well as a space.
              EXPECT_EQ (o.parameters[2].id, "bassMono");
              EXPECT_EQ (o.parameters[2].text, "off");
              EXPECT_EQ (o.output, "b.wav");
          } },
        { { "render", "in.wav", "out.wav", "--preset", "Master sicuro", "--block", "64", "--bits", "16", "--report", "r.json", "--stats" },
          [] (const Options& o) {
              EXPECT_TRUE (o.hasPreset);
              EXPECT_EQ (o.preset, "Master sicuro");
              EXPECT_EQ (o.blockSize, 64);
              EXPECT_EQ (o.bits, 16);
              EXPECT_EQ (o.reportPath, "r.json");
              EXPECT_TRUE (o.stats);
          } },
        { { "render", "in.wav", "--", "-odd name.wav" },
          [] (const Options& o) { EXPECT_EQ (o.output, "-odd name.wav"); } },
        { { "analyze", "x.aiff" }, [] (const Options& o) { EXPECT_EQ (o.command, Command::analyse); } },
        { { "snapshot", "w.png", "--from", "mix.wav", "--scale", "150%", "--suono", "Mio" },
          [] (const Options& o) {
              EXPECT_EQ (o.command, Command::snapshot);
              EXPECT_EQ (o.output, "w.png");
              EXPECT_EQ (o.input, "mix.wav");
              // A percentage is divided by 100, so "150%" is 1.5; the row below gives the factor
              // directly as "0.6".
              EXPECT_DOUBLE_EQ (o.scale, 1.5);
              EXPECT_TRUE (o.hasSuono);
          } },
        { { "snapshot", "w.png", "--scale", "0.6" }, [] (const Options& o) { EXPECT_DOUBLE_EQ (o.scale, 0.6); } },
        { { "demo", "d.wav", "--seconds", "600" }, [] (const Options& o) { EXPECT_DOUBLE_EQ (o.demoSeconds, 600.0); } },
        { {}, [] (const Options& o) { EXPECT_EQ (o.command, Command::help); EXPECT_EQ (o.helpTopic, ""); } },
        { { "help", "snapshot" }, [] (const Options& o) { EXPECT_EQ (o.helpTopic, "snapshot"); } },
        // Help wins over whatever else is wrong on the line.
        { { "render", "--help", "--width", "999" }, [] (const Options& o) { EXPECT_EQ (o.command, Command::help); EXPECT_EQ (o.helpTopic, "render"); } },
    };

    for (const auto& row : rows)
    {
        const auto args = argsOf (row.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        Options o;
        juce::String error;
        ASSERT_TRUE (parseArguments (args, o, error)) << error;
        row.check (o);
    }
}

TEST (Options, GatesByBandInTheOrderGiven)
{
    struct Row
    {
        std::vector<const char*> args;
        // The fields in order are band, whether it is a mono loss gate, threshold and least
        // duration in seconds.
        std::vector<GateRule> gates;
    };
    // Without a band the gate is for the whole signal, and without a duration it gets 0.1 s:
    // "-0.2" becomes whole, -0.2, 0.1. A duration in the rule itself may carry an "s" or not. The
    // last row mixes both kinds of gate to show that they share one list in the order typed. It
    // also spells out the low band's own rule as -0.5 and 6.0, which ties the two named constants
    // to numbers. Mono loss gates have a duration of 0.
    const Row rows[] = {
        { { "analyse", "a.wav", "--fail-below", "-0.2" }, { { Band::whole, false, -0.2, 0.1 } } },
        // --min-duration is every gate's default, wherever it stands.
        { { "analyse", "a.wav", "--fail-below", "low:-0.4", "--min-duration", "2" }, { { Band::low, false, -0.4, 2.0 } } },
        { { "analyse", "a.wav", "--fail-below", "high:-0.3:0.5s" }, { { Band::high, false, -0.3, 0.5 } } },
        { { "analyse", "a.wav", "--fail-below", "whole:0:3" }, { { Band::whole, false, 0.0, 3.0 } } },
        // The low band's own rule, chosen on real music.
        { { "analyse", "a.wav", "--fail-below", "low" }, { { Band::low, false, thresholds::lowGateBelow, thresholds::lowGateSeconds } } },
        { { "analyse", "a.wav", "--fail-mono-loss", "-6", "--fail-below", "low", "--fail-mono-loss", "low:-10 dB" },
          { { Band::whole, true, -6.0, 0.0 }, { Band::low, false, -0.5, 6.0 }, { Band::low, true, -10.0, 0.0 } } },
    };
    for (const auto& row : rows)
    {
        const auto args = argsOf (row.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        Options o;
        juce::String error;
        ASSERT_TRUE (parseArguments (args, o, error)) << error;
        // The loop below reads both lists by the same index, so they must be of equal length.
        ASSERT_EQ (o.gates.size(), row.gates.size());
        for (size_t i = 0; i < row.gates.size(); ++i)
        {
            EXPECT_EQ (o.gates[i].band, row.gates[i].band) << i;
            EXPECT_EQ (o.gates[i].monoLoss, row.gates[i].monoLoss) << i;
            EXPECT_DOUBLE_EQ (o.gates[i].threshold, row.gates[i].threshold) << i;
            EXPECT_DOUBLE_EQ (o.gates[i].minDuration, row.gates[i].minDuration) << i;
        }
    }
}

TEST (Options, CommandLinesThatDoNot)
{
    struct Row
    {
        std::vector<const char*> args;
        // The beginning of the message; a row may leave out the rest, such as the list of allowed
        // values.
        const char* error;
    };
    // An option that another command has "is not an option of" this one, while a word no command
    // has is an "unknown option". Several values lie just past a limit, like 65537 for --block.
    // "high" alone is refused although "low" is accepted, because a band needs a rule of its own
    // to stand without a threshold.
    const Row rows[] = {
        { { "mix" }, "unknown command 'mix'" },
        { { "render", "a.wav" }, "render needs an input and an output file" },
        { { "render", "a.wav", "b.wav", "c.wav" }, "render needs an input and an output file" },
        { { "analyse" }, "analyse needs one input file" },
        { { "render", "a.wav", "b.wav", "--width" }, "--width needs a value" },
        { { "render", "a.wav", "b.wav", "--wide", "2" }, "unknown option --wide for render" },
        { { "analyse", "a.wav", "--width", "2" }, "--width is not an option of analyse" },
        { { "demo", "d.wav", "--block", "64" }, "--block is not an option of demo" },
        { { "render", "a.wav", "b.wav", "--from", "x.wav" }, "--from is not an option of render" },
        { { "render", "a.wav", "b.wav", "--block", "65537" }, "--block: '65537' is out of range" },
        { { "render", "a.wav", "b.wav", "--block", "1.5" }, "--block: '1.5' is out of range" },
        { { "render", "a.wav", "b.wav", "--bits", "20" }, "--bits: '20' is out of range (8, 16, 24 or 32)" },
        { { "snapshot", "w.png", "--scale", "0.5" }, "--scale: '0.5' is out of range (0.6 to 2.0, or 60% to 200%)" },
        { { "snapshot", "w.png", "--scale", "big" }, "--scale: 'big' is out of range" },
        { { "demo", "d.wav", "--seconds", "0.5" }, "--seconds: '0.5' is out of range (1 to 3600)" },
        { { "render", "a.wav", "b.wav", "--preset", "1", "--suono", "x" }, "--preset and --suono cannot be combined" },
        { { "render", "a.wav", "b.wav", "--stats=yes" }, "--stats takes no value" },
        { { "render", "", "b.wav" }, "empty file name" },
        { { "help", "mix" }, "no help on 'mix'" },
        { { "analyse", "a.wav", "--fail-below", "bass:-0.5" }, "--fail-below: 'bass:-0.5' is out of range ([BAND:]X[:S]" },
        { { "analyse", "a.wav", "--fail-below", "low:-1.5" }, "--fail-below: 'low:-1.5' is out of range" },
        { { "analyse", "a.wav", "--fail-below", "high" }, "--fail-below: 'high' is out of range" },
        { { "analyse", "a.wav", "--fail-below", "low:-0.5:-1" }, "--fail-below: 'low:-0.5:-1' is out of range" },
        { { "analyse", "a.wav", "--fail-mono-loss", "3" }, "--fail-mono-loss: '3' is out of range ([BAND:]DB" },
        { { "analyse", "a.wav", "--fail-mono-loss", "side:-3" }, "--fail-mono-loss: 'side:-3' is out of range" },
    };

    for (const auto& row : rows)
    {
        const auto args = argsOf (row.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        Options o;
        juce::String error;
        EXPECT_FALSE (parseArguments (args, o, error));
        // The message quotes the value as typed, band and all, so the user can find it on the
        // line.
        EXPECT_TRUE (error.startsWith (row.error)) << error;
    }
}

TEST (Options, StrictNumbersAndSwitchWords)
{
    struct Row
    {
        const char* text;
        const char* unit;
        bool ok;
        double value;
    };
    // The unit may be missing, stand apart or differ in case, but it must be the expected one and
    // appear once: "+2.5 db" is 2.5, "12 dB dB" is refused. Nothing may be left over after it.
    // "1e999" is too large for a double and is refused, as "inf" is.
    const Row numbers[] = {
        { "150", "%", true, 150.0 },
        { "150%", "%", true, 150.0 },
        { " 150 % ", "%", true, 150.0 },
        { "-3.0", "dB", true, -3.0 },
        { "-3dB", "dB", true, -3.0 },
        { "+2.5 db", "dB", true, 2.5 },
        { ".5", "Hz", true, 0.5 },
        { "1e2", "Hz", true, 100.0 },
        { "2.", "Hz", true, 2.0 },
        { "150 Hz", "%", false, 0 },
        { "abc", "%", false, 0 },
        { "", "%", false, 0 },
        { "1.2.3", "%", false, 0 },
        { "nan", "dB", false, 0 },
        { "inf", "dB", false, 0 },
        { "-", "dB", false, 0 },
        { "12 dB dB", "dB", false, 0 },
        { "1e999", "dB", false, 0 },
    };
    for (const auto& row : numbers)
    {
        SCOPED_TRACE (row.text);
        // No row expects -99, so a parser that reports success without storing a value is caught.
        double v = -99.0;
        EXPECT_EQ (parseNumberWithUnit (row.text, row.unit, v), row.ok);
        // After a refusal the value is not looked at; callers may rely on it only when the result
        // is true.
        if (row.ok)
        {
            EXPECT_DOUBLE_EQ (v, row.value);
        }
    }

    // 1 and 0 are the expected switch positions, and -1 marks a word that must be refused. Case
    // does not matter, but the whole word must match, so "onn" is refused.
    const std::pair<const char*, int> words[] = {
        { "on", 1 },
        { "ON", 1 },
        { "yes", 1 },
        { "true", 1 },
        { "1", 1 },
        { "off", 0 },
        { "Off", 0 },
        { "no", 0 },
        { "false", 0 },
        { "0", 0 },
        { "maybe", -1 },
        { "", -1 },
        { "2", -1 },
        { "onn", -1 },
    };
    for (const auto& [text, expected] : words)
    {
        SCOPED_TRACE (text);
        bool v = false;
        const bool ok = parseSwitch (text, v);
        // Success is expected for 0 and 1 alike, so "off" must be told apart from a word that was
        // not understood.
        EXPECT_EQ (ok, expected >= 0);
        if (ok)
        {
            EXPECT_EQ (v, expected == 1);
        }
    }
}
