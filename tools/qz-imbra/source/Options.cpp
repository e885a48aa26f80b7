/*
 * Turns the command line into an Options value, or into one error line. A table of option rows and
 * the shared parameter table drive the help text, the list of option names and the set-up of the
 * CLI11 parser, so these three agree. Parsing settles help and version first, then lets CLI11
 * collect raw strings, and only afterwards checks ranges, combinations and the number of file
 * names. The number, switch and gate parsers are separate functions that refuse bad text by
 * returning false. Later steps read what earlier ones stored, so their order matters.
 */
#include "Options.h"

#include "parameters/ParameterTable.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>

namespace qzcli
{
namespace
{
// Which commands take an option.
enum : unsigned
{
    // One bit per command, so a table row can name several at once: render and analyse together
    // are 1 | 2 = 3.
    forRender = 1u << 0,
    forAnalyse = 1u << 1,
    forSnapshot = 1u << 2,
    forDemo = 1u << 3,
    forMerge = 1u << 4,
};

unsigned bitFor (Command c)
{
    // Without a default case a compiler can warn when a new Command is not handled. Help and
    // version get 0, which matches no row, so they have no options.
    switch (c)
    {
        case Command::render: return forRender;
        case Command::analyse: return forAnalyse;
        case Command::snapshot: return forSnapshot;
        case Command::demo: return forDemo;
        case Command::merge: return forMerge;
        case Command::help:
        case Command::version: break;
    }
    return 0;
}

// Every option but the parameters: its name, the word for its value (none
// for a switch), its help line and the commands that take it.
struct OptionSpec
{
    const char* name;
    // Null marks a switch. Parsing relies on this: it decides whether the option is registered as
    // a flag or with a value, and whether "--name=..." is refused.
    const char* value;
    const char* help;
    unsigned commands;
    const char* shortName = nullptr;
};

constexpr unsigned manyFiles = forRender | forAnalyse;

// Rows appear in the help in this order, and the texts of --below and --min-duration form one
// sentence, so those two must stay together. A new row is shown and accepted at once, but its
// value reaches Options only if parseArguments copies it there.
const OptionSpec optionSpecs[] = {
    { "--preset", "P", "factory preset by number or name (see below)", forRender | forSnapshot },
    { "--suono", "NAME", "user preset saved from the window's SUONI button", forRender | forSnapshot },
    { "--from", "IN", "the audio to feed (default: the demo mix)", forSnapshot },
    { "--scale", "S", "window size, 0.6 to 2.0 or 60% to 200% of 880 x 660 (default 1.0)", forSnapshot },
    { "--out-dir", "DIR", "render IN... into DIR, each output under its input's name", forRender },
    { "--recursive", nullptr, "also take the folders inside each folder given", manyFiles, "-r" },
    { "--files-from", "FILE", "also take the files named in FILE, one a line (-: standard input)", manyFiles },
    { "--null", nullptr, "the names of --files-from end with a NUL byte, as find -print0 writes", manyFiles, "-0" },
    { "--shard", "K/N", "take the K-th of N shares of the files, K from 1 (one a machine)", manyFiles },
    { "--resume", nullptr, "skip the files the journal beside --report has done, then finish", forAnalyse },
    { "--jobs", "N", "files processed at once, 1 to 256 (default: one per core)", manyFiles, "-j" },
    { "--below", "X", "an episode: correlation below X, -1 to 1 (default 0) ...", manyFiles },
    { "--min-duration", "S", "... for at least S seconds, 0 to 3600 (default 0.1)", manyFiles },
    { "--fail-below", "[BAND:]X[:S]", "exit 3 if BAND (whole|low|high) stays below X for S s; 'low' alone: low:-0.5:6", manyFiles },
    { "--fail-mono-loss", "[BAND:]DB", "exit 3 if BAND's mono fold-down loss is below DB dB, or it cancels", manyFiles },
    { "--report", "FILE.json", "also write the report as JSON", manyFiles | forSnapshot | forMerge },
    { "--csv", "FILE", "also write one row per file as CSV", manyFiles | forMerge },
    { "--episodes-csv", "FILE", "also write one row per episode as CSV", manyFiles | forMerge },
    { "--plot", "FILE.png", "draw correlation, bands and level over time (one input)", manyFiles },
    { "--plot-dir", "DIR", "draw one such picture per file into DIR", manyFiles },
    { "--block", "N", "samples per processing block, 1 to 65536 (default 512)", manyFiles | forSnapshot },
    { "--bits", "B", "write 8, 16, 24 or 32 bits (32: float WAV) instead of IN's depth", forRender | forDemo },
    { "--seconds", "S", "length, 1 to 3600 (default 12)", forDemo },
    { "--stats", nullptr, "print the processing speed", manyFiles | forSnapshot },
};

// The parameters' options come from the table of parameter facts. The
// crossover is also the split of analyse's per-band figures, so analyse
// takes it too.
unsigned commandsOf (const ib::ParameterFacts& p)
{
    constexpr unsigned withSettings = forRender | forSnapshot;
    // Compared as juce::String so that the text of the id counts, not the address of the literal.
    return juce::String (p.id) == ib::ids::bassHz ? (withSettings | forAnalyse) : withSettings;
}

const char* commandName (Command c)
{
    // Gives one spelling per command, so a command typed as "analyze" is called "analyse" in
    // messages and as the help topic.
    switch (c)
    {
        case Command::render: return "render";
        case Command::analyse: return "analyse";
        case Command::snapshot: return "snapshot";
        case Command::demo: return "demo";
        case Command::merge: return "merge";
        case Command::help:
        case Command::version: break;
    }
    return "help";
}

// Matches the exact lower-case word; `c` is left alone when nothing matches, so callers must not
// read it after false.
bool parseCommand (const juce::String& word, Command& c)
{
    // A table of command words: kept by hand.
    // clang-format off
    if (word == "render")                       { c = Command::render; return true; }
    if (word == "analyse" || word == "analyze") { c = Command::analyse; return true; }
    if (word == "snapshot")                     { c = Command::snapshot; return true; }
    if (word == "demo")                         { c = Command::demo; return true; }
    if (word == "merge")                        { c = Command::merge; return true; }
    // clang-format on
    return false;
}

bool isHelpWord (const juce::String& s)
{
    return s == "--help" || s == "-h" || s == "help";
}

bool parseWholeNumber (const juce::String& text, int lo, int hi, int& value)
{
    // At most nine digits are taken, so the largest value, 999999999, still fits an int and
    // getIntValue cannot overflow. A sign is refused, and `value` changes only on success.
    const auto t = text.trim();
    if (t.isEmpty() || t.length() > 9 || ! t.containsOnly ("0123456789"))
        return false;
    const int v = t.getIntValue();
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool isKnownFlag (const juce::String& flag)
{
    // Looks through all commands' options, not just the current one's, so that the error can tell
    // an option of another command from an unknown one.
    for (const auto& s : optionSpecs)
        if (flag == s.name)
            return true;
    for (const auto& p : ib::parameterTable)
        if (flag == p.option)
            return true;
    return false;
}

// The values one parse collected, as typed.
struct Collected
{
    // The parser keeps references to these elements while it is being set up and run. A std::map
    // leaves them in place when more keys are added, which a vector of values would not.
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, bool> switches;
    std::vector<std::string> positional;

    bool has (const char* name) const
    {
        // Registering an option already creates its entry, so a found key does not mean it was
        // typed; only a non-empty list does.
        const auto it = values.find (name);
        return it != values.end() && ! it->second.empty();
    }
    // The last value typed wins. Call it only after has() returned true: at() throws for an
    // unknown name, and back() needs an element.
    juce::String last (const char* name) const { return juce::String::fromUTF8 (values.at (name).back().c_str()); }
};

// A number option checked against its range, with the range in the message.
bool takeNumber (const Collected& c, const char* name, const char* unit, double lo, double hi,
                 const char* rangeText, double& value, juce::String& error)
{
    // An option that was not typed counts as success and leaves `value` at the default the caller
    // had there.
    if (! c.has (name))
        return true;
    const auto text = c.last (name);
    double v = 0.0;
    if (! parseNumberWithUnit (text, unit, v) || v < lo || v > hi)
    {
        error = juce::String (name) + ": '" + text + "' is out of range (" + rangeText + ")";
        return false;
    }
    value = v;
    return true;
}

bool takeFileName (const Collected& c, const char* name, juce::String& value, juce::String& error)
{
    if (! c.has (name))
        return true;
    // Only the check trims. The name is kept as typed, so spaces at its ends remain part of it.
    value = c.last (name);
    if (value.trim().isEmpty())
    {
        error = juce::String (name) + " needs a file name";
        return false;
    }
    return true;
}
} // namespace

bool parseNumberWithUnit (const juce::String& text, const juce::String& unit, double& value)
{
    // Reads an optional sign, digits with an optional dot, an optional exponent, then at most the
    // given unit. The number's extent is found by hand because getDoubleValue ignores trailing
    // text, and "3x" would otherwise pass as 3.
    const auto t = text.trim();
    auto p = t.getCharPointer();
    const auto start = p;

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        ++p;
        ++digits;
    }
    if (*p == '.')
    {
        ++p;
        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++digits;
        }
    }
    // Digits on either side of the dot are enough, so "5." and ".5" pass, while "", "-" and "."
    // stop here.
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        // The exponent is tried on a copy and accepted only if it has digits. Otherwise the "e"
        // stays in the rest and must be part of the unit.
        auto q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        int expDigits = 0;
        while (juce::CharacterFunctions::isDigit (*q))
        {
            ++q;
            ++expDigits;
        }
        if (expDigits > 0)
            p = q;
    }

    // Everything passed so far is ASCII, one byte per character, so the pointer distance is also
    // the character count substring needs. For "-3.5 dB" it is 4, and the rest, trimmed, is "dB".
    const auto numberLength = (int) (p - start);
    const auto rest = t.substring (numberLength).trim();
    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit))
        return false;

    const double v = t.substring (0, numberLength).getDoubleValue();
    // A number too large for a double, such as 1e999, becomes infinite and is refused here.
    if (! std::isfinite (v))
        return false;
    value = v;
    return true;
}

bool parseCorrelationGate (const juce::String& text, double defaultSeconds, GateRule& rule, juce::String& error)
{
    // The band name is taken off the front if there is one, which leaves X or X:S. "low:-0.3:2"
    // gives band low, threshold -0.3 and 2 seconds; "-0.3" alone keeps the rule's initial band and
    // takes defaultSeconds.
    rule = {};
    rule.minDuration = defaultSeconds;
    auto parts = juce::StringArray::fromTokens (text.trim(), ":", "");
    const auto range = juce::String ("[BAND:]X[:S]: BAND whole, low or high, X -1 to 1, S 0 to 3600 seconds");
    if (! parts.isEmpty() && parseBand (parts[0], rule.band))
        parts.remove (0);
    // Only "low" may stand without a number, and it then uses its own threshold and duration, not
    // defaultSeconds. An empty value also leaves no parts, but the last test sends it on to the
    // error below.
    if (parts.isEmpty() && rule.band == Band::low && text.trim().isNotEmpty())
    {
        rule.threshold = thresholds::lowGateBelow;
        rule.minDuration = thresholds::lowGateSeconds;
        return true;
    }
    // `seconds` starts as the default and is overwritten only when a second part is there.
    double x = 0.0, seconds = defaultSeconds;
    if (parts.size() < 1 || parts.size() > 2 || ! parseNumberWithUnit (parts[0], "", x) || x < -1.0 || x > 1.0
        || (parts.size() == 2 && (! parseNumberWithUnit (parts[1], "s", seconds) || seconds < 0.0 || seconds > 3600.0)))
    {
        error = "--fail-below: '" + text + "' is out of range (" + range + ")";
        return false;
    }
    rule.threshold = x;
    rule.minDuration = seconds;
    return true;
}

bool parseMonoLossGate (const juce::String& text, GateRule& rule, juce::String& error)
{
    rule = {};
    rule.monoLoss = true;
    rule.minDuration = 0.0;
    // With two parts the first must be a band. An unknown one clears the list, so it ends in the
    // same error as a bad number. "low:-3" gives band low and threshold -3, while a band without a
    // number is refused.
    auto parts = juce::StringArray::fromTokens (text.trim(), ":", "");
    if (parts.size() == 2 && ! parseBand (parts[0], rule.band))
        parts.clear();
    else if (parts.size() == 2)
        parts.remove (0);
    double db = 0.0;
    if (parts.size() != 1 || ! parseNumberWithUnit (parts[0], "dB", db) || db < -60.0 || db > 0.0)
    {
        error = "--fail-mono-loss: '" + text + "' is out of range ([BAND:]DB: BAND whole, low or high, DB -60 to 0 dB)";
        return false;
    }
    rule.threshold = db;
    return true;
}

bool parseSwitch (const juce::String& text, bool& value)
{
    // Case and surrounding blanks do not matter. Any other word returns false and leaves `value`
    // as it was.
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "yes" || t == "true" || t == "1")
    {
        value = true;
        return true;
    }
    if (t == "off" || t == "no" || t == "false" || t == "0")
    {
        value = false;
        return true;
    }
    return false;
}

juce::String optionsHelp (Command command)
{
    const unsigned bit = bitFor (command);
    juce::String text;
    for (const auto& s : optionSpecs)
    {
        if ((s.commands & bit) == 0 || juce::String (s.name) == "--preset" || juce::String (s.name) == "--suono")
            continue;
        const auto head = (s.shortName != nullptr ? juce::String (s.shortName) + ", " : juce::String()) + s.name
                          + (s.value != nullptr ? juce::String (" ") + s.value : juce::String());
        // The help texts line up after 20 characters, and a longer head still gets one space. "-j,
        // --jobs N" has 12 characters and is padded to 20; "--fail-below [BAND:]X[:S]" has 25 and
        // is padded to 26.
        text << "  " << head.paddedRight (' ', juce::jmax (20, head.length() + 1)) << s.help << "\n";
    }
    return text;
}

std::vector<OptionName> optionNames (Command command)
{
    const unsigned bit = bitFor (command);
    std::vector<OptionName> names;
    // Parameters come first and carry true and their id; the rows of optionSpecs leave those two
    // at their defaults. Unlike optionsHelp, this list includes --preset and --suono.
    for (const auto& p : ib::parameterTable)
        if ((commandsOf (p) & bit) != 0)
            names.push_back ({ p.option, {}, p.optionValue, true, p.id });
    for (const auto& s : optionSpecs)
        if ((s.commands & bit) != 0)
            names.push_back ({ s.name, s.shortName != nullptr ? s.shortName : "", s.value != nullptr ? s.value : "" });
    return names;
}

const char* commandWord (Command command)
{
    return commandName (command);
}

bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error)
{
    // Starts from the defaults, so nothing of an earlier parse remains and options not typed keep
    // them. After a false return the fields may be partly filled.
    options = {};

    // Accepted only as the sole argument; with more words after it, it is refused as an unknown
    // command.
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V"))
    {
        options.command = Command::version;
        return true;
    }

    if (args.isEmpty() || isHelpWord (args[0]))
    {
        options.command = Command::help;
        // A second word names the command to explain: "help render" sets the topic to render.
        // Further words are not looked at.
        if (args.size() > 1)
        {
            Command topic;
            if (! parseCommand (args[1], topic))
            {
                error = "no help on '" + args[1] + "': commands are render, analyse, snapshot, demo, merge";
                return false;
            }
            options.helpTopic = commandName (topic);
        }
        return true;
    }

    if (! parseCommand (args[0], options.command))
    {
        error = "unknown command '" + args[0] + "' (commands: render, analyse, snapshot, demo, merge; see qz-imbra --help)";
        return false;
    }

    const auto cmd = options.command;
    const juce::String name = commandName (cmd);
    const unsigned bit = bitFor (cmd);

    // Help wins over whatever else is wrong on the line; a switch given a
    // value is refused before the parser would read the value as a word.
    for (int i = 1; i < args.size() && args[i] != "--"; ++i)
    {
        // This also matches where the word stands as another option's value, but not after "--",
        // where words are file names.
        if (args[i] == "--help" || args[i] == "-h")
        {
            options.command = Command::help;
            options.helpTopic = name;
            return true;
        }
    }
    for (int i = 1; i < args.size() && args[i] != "--"; ++i)
        for (const auto& s : optionSpecs)
            if (s.value == nullptr && args[i].startsWith (juce::String (s.name) + "="))
            {
                error = juce::String (s.name) + " takes no value";
                return false;
            }

    // Declared before the parser, which writes into it through references, so it outlives the
    // parser.
    Collected c;
    CLI::App app { "", name.toStdString() };
    // Removes CLI11's own help option, as help has been dealt with above. With extras allowed,
    // words it does not know go to remaining() instead of throwing, so the messages below can name
    // the command.
    app.set_help_flag();
    app.allow_extras();
    for (const auto& s : optionSpecs)
    {
        if ((s.commands & bit) == 0)
            continue;
        // CLI11 takes both names in one string, "-j,--jobs". Values are filed under the long name,
        // which is the one the code below looks up.
        const auto names = s.shortName != nullptr ? std::string (s.shortName) + "," + s.name : std::string (s.name);
        // Each valued option takes exactly one word, so in "--jobs 4 a.wav" the file stays a file
        // name even though the target is a vector. take_all keeps every value of a repeated
        // option, which repeated gates need.
        if (s.value == nullptr)
            app.add_flag (names, c.switches[s.name]);
        else
            app.add_option (names, c.values[s.name])->expected (1)->allow_extra_args (false)->take_all();
    }
    for (const auto& p : ib::parameterTable)
        if ((commandsOf (p) & bit) != 0)
            app.add_option (p.option, c.values[p.option])->expected (1)->allow_extra_args (false)->take_all();
    app.add_option ("files", c.positional);

    try
    {
        // Words after "--" are file names whatever they look like; the
        // parser sees only the words before.
        const int end = args.indexOf ("--") > 0 ? args.indexOf ("--") : args.size();
        // CLI11's parse (std::vector<std::string>&) takes the words last
        // first: it reads them by popping from the back.
        std::vector<std::string> words;
        // args[0], the command word, is left out: "render a b" gives the list b, a.
        for (int i = end; --i >= 1;)
            words.push_back (args[i].toStdString());
        app.parse (words);
        // Added after the parse, so these names follow the ones typed before "--". Without a "--",
        // `end` is args.size() and nothing is added.
        for (int i = end + 1; i < args.size(); ++i)
            c.positional.push_back (args[i].toStdString());
    }
    catch (const CLI::ArgumentMismatch& e)
    {
        // ArgumentMismatch is a kind of ParseError, so its handler has to come first. The option's
        // name is cut from the front of the message: one that starts with "--jobs:" gives "--jobs
        // needs a value".
        const juce::String what (e.what());
        error = what.upToFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (" ", false, false) + " needs a value";
        return false;
    }
    catch (const CLI::ParseError& e)
    {
        error = juce::String (e.what());
        return false;
    }

    for (const auto& extra : app.remaining())
    {
        const auto word = juce::String::fromUTF8 (extra.c_str());
        if (! word.startsWith ("-") || word == "-")
            continue;
        // Drops a value joined with "=", so "--scale=1" given to analyse is looked up and reported
        // as --scale.
        const auto flag = word.upToFirstOccurrenceOf ("=", false, false);
        if (isKnownFlag (flag))
            error = flag + " is not an option of " + name + " (see qz-imbra " + name + " --help)";
        else
            error = "unknown option " + flag + " for " + name + " (see qz-imbra " + name + " --help)";
        return false;
    }

    // The parameter options in the order typed, for each its values in turn.
    std::map<const CLI::Option*, size_t> taken;
    for (const auto* opt : app.parse_order())
    {
        for (const auto& p : ib::parameterTable)
        {
            if (opt->get_name() != p.option)
                continue;
            // An option typed twice stands twice in parse_order() and has two results. `taken`
            // counts the visits, so the first takes result 0 and the second result 1, which keeps
            // the values in typed order even between different options.
            const auto& results = opt->results();
            const auto k = taken[opt]++;
            if (k < results.size())
                options.parameters.push_back ({ p.option, p.id, juce::String::fromUTF8 (results[k].c_str()) });
        }
    }

    // --preset and --suono are both recorded here; that they exclude each other is checked further
    // down.
    if (c.has ("--preset"))
    {
        options.preset = c.last ("--preset");
        options.hasPreset = true;
    }
    if (c.has ("--suono"))
    {
        options.suono = c.last ("--suono");
        options.hasSuono = true;
    }
    if (c.has ("--from"))
        options.input = c.last ("--from");

    if (c.has ("--block") && ! parseWholeNumber (c.last ("--block"), 1, 65536, options.blockSize))
    {
        error = "--block: '" + c.last ("--block") + "' is out of range (a whole number of samples from 1 to 65536)";
        return false;
    }
    if (c.has ("--bits"))
    {
        int bits = 0;
        const auto v = c.last ("--bits");
        // The range test alone would let 12 or 20 through, so the four depths are compared one by
        // one.
        if (! parseWholeNumber (v, 8, 32, bits) || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        {
            error = "--bits: '" + v + "' is out of range (8, 16, 24 or 32)";
            return false;
        }
        options.bits = bits;
    }
    if (c.has ("--jobs") && ! parseWholeNumber (c.last ("--jobs"), 1, maxJobs, options.jobs))
    {
        error = "--jobs: '" + c.last ("--jobs") + "' is out of range (a whole number from 1 to " + juce::String (maxJobs) + ")";
        return false;
    }
    if (c.has ("--scale"))
    {
        const auto v = c.last ("--scale");
        double s = 0.0;
        const bool percent = v.trim().endsWithChar ('%');
        // Text that does not parse becomes -1, which fails the range test below and so shares its
        // message.
        if (! parseNumberWithUnit (v, "%", s))
            s = -1.0;
        // "150%" parses as 150 and becomes 1.5; a bare "150" stays 150 and is refused.
        if (percent)
            s *= 0.01;
        if (! (s >= 0.6 && s <= 2.0))
        {
            error = "--scale: '" + v + "' is out of range (0.6 to 2.0, or 60% to 200%)";
            return false;
        }
        options.scale = s;
    }
    // Has to run before the gates are read: a --fail-below without its own S takes
    // options.minDuration. "--fail-below 0 --min-duration 2" therefore gives a gate of 2 seconds,
    // although the duration was typed later.
    if (! takeNumber (c, "--seconds", "s", 1.0, 3600.0, "1 to 3600", options.demoSeconds, error)
        || ! takeNumber (c, "--below", "", -1.0, 1.0, "-1 to 1", options.below, error)
        || ! takeNumber (c, "--min-duration", "s", 0.0, 3600.0, "0 to 3600 seconds", options.minDuration, error))
        return false;
    // Each gate as typed, in the order typed.
    for (const auto* opt : app.parse_order())
    {
        const bool correlationGate = opt->get_name() == "--fail-below", lossGate = opt->get_name() == "--fail-mono-loss";
        if (! correlationGate && ! lossGate)
            continue;
        // Shares `taken` with the parameter loop. The keys are option pointers and the gates are
        // not parameters, so their counts start at 0 here.
        const auto k = taken[opt]++;
        const auto& results = opt->results();
        if (k >= results.size())
            continue;
        GateRule rule;
        const auto text = juce::String::fromUTF8 (results[k].c_str());
        if (! (correlationGate ? parseCorrelationGate (text, options.minDuration, rule, error)
                               : parseMonoLossGate (text, rule, error)))
            return false;
        options.gates.push_back (rule);
    }

    if (! takeFileName (c, "--report", options.reportPath, error)
        || ! takeFileName (c, "--csv", options.csvPath, error)
        || ! takeFileName (c, "--episodes-csv", options.episodesCsvPath, error)
        || ! takeFileName (c, "--plot", options.plotPath, error)
        || ! takeFileName (c, "--plot-dir", options.plotDir, error)
        || ! takeFileName (c, "--out-dir", options.outDir, error)
        || ! takeFileName (c, "--files-from", options.filesFrom, error))
        return false;
    if (c.has ("--shard"))
    {
        // parseShard is handed `error` directly, so no message is added here.
        if (! parseShard (c.last ("--shard"), options.shard, error))
            return false;
        options.hasShard = true;
    }

    // For a command that does not take the switch, operator[] creates the entry as false, so these
    // lines need no test of the command.
    options.stats = c.switches["--stats"];
    options.recursive = c.switches["--recursive"];
    options.nullSeparated = c.switches["--null"];
    options.resume = c.switches["--resume"];
    if (options.nullSeparated && options.filesFrom.isEmpty())
    {
        error = "--null reads the names of --files-from: give --files-from FILE too";
        return false;
    }
    if (options.resume && options.reportPath.isEmpty())
    {
        error = "--resume needs --report FILE.json: the run's journal is kept beside its report";
        return false;
    }

    if (options.hasPreset && options.hasSuono)
    {
        error = "--preset and --suono cannot be combined: choose one";
        return false;
    }

    juce::StringArray positional;
    for (const auto& p : c.positional)
        positional.add (juce::String::fromUTF8 (p.c_str()));

    // --out-dir decides what render's file names mean: with it they are all inputs, without it
    // exactly one input and one output.
    const bool batchRender = cmd == Command::render && options.outDir.isNotEmpty();
    if (cmd == Command::render && ! batchRender && (options.filesFrom.isNotEmpty() || options.hasShard))
    {
        error = juce::String (options.hasShard ? "--shard" : "--files-from") + " renders many files: give --out-dir DIR too";
        return false;
    }
    // A names file counts as one input, so analyse and batch render may be given no file names of
    // their own. Whether the list holds any names is not checked here.
    const int listed = options.filesFrom.isNotEmpty() ? 1 : 0;
    const bool countOk = cmd == Command::merge     ? positional.size() >= 1
                         : cmd == Command::analyse ? positional.size() + listed >= 1
                         : batchRender             ? positional.size() + listed >= 1
                         : cmd == Command::render  ? positional.size() == 2
                                                   : positional.size() == 1;
    if (! countOk)
    {
        switch (cmd)
        {
            case Command::render: error = "render needs an input and an output file: qz-imbra render IN OUT [options], or qz-imbra render IN... --out-dir DIR"; break;
            case Command::analyse: error = "analyse needs one input file or folder: qz-imbra analyse IN... [options]"; break;
            case Command::snapshot: error = "snapshot needs one output file: qz-imbra snapshot OUT.png [options]"; break;
            case Command::demo: error = "demo needs one output file: qz-imbra demo OUT.wav"; break;
            case Command::merge: error = "merge needs the shards' reports: qz-imbra merge REPORT.json... [options]"; break;
            case Command::help:
            case Command::version: break;
        }
        return false;
    }

    for (const auto& p : positional)
    {
        // A name of blanks only is refused as well, and the names that pass are kept untrimmed.
        if (p.trim().isEmpty())
        {
            error = "empty file name";
            return false;
        }
    }

    // Both paths were stored above by takeFileName, which refuses blank text, so non-empty here
    // means the option was typed.
    if (options.plotPath.isNotEmpty() && options.plotDir.isNotEmpty())
    {
        error = "--plot and --plot-dir cannot be combined: --plot draws one file, --plot-dir one per file";
        return false;
    }

    switch (cmd)
    {
        case Command::render:
            if (batchRender)
            {
                options.inputs = positional;
            }
            else
            {
                // The indexing relies on the count check above, which let exactly two names
                // through. The input is also put in `inputs`, so code that goes through that list
                // finds it for a single render too.
                options.input = positional[0];
                options.output = positional[1];
                options.inputs.add (positional[0]);
            }
            break;
        case Command::analyse:
        case Command::merge: options.inputs = positional; break;
        case Command::snapshot:
        // Only the output is a file name here; snapshot's input, if any, was set from --from
        // above.
        case Command::demo: options.output = positional[0]; break;
        case Command::help:
        case Command::version: break;
    }
    return true;
}
} // namespace qzcli
