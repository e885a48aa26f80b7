#include "ManualPage.h"

#include "CliApp.h"
#include "ConsoleOutput.h"

#include "Options.h"
#include "parameters/FactoryPresets.h"
#include "parameters/ParameterTable.h"
#include "presets/PresetFiles.h"

namespace qzcli
{
namespace
{
// Text for a man(7) line: backslashes and minus signs escaped, characters
// beyond ASCII as groff's Unicode escapes, so no input encoding is assumed.
juce::String escaped (const juce::String& text)
{
    juce::String out;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\\')
            out << "\\e";
        else if (c == '-')
            out << "\\-";
        else if (c > 127)
            out << "\\[u" << juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4) << "]";
        else
            out << juce::String::charToString (c);
    }
    // A line may not start with a control character.
    if (out.startsWithChar ('.') || out.startsWithChar ('\''))
        out = "\\&" + out;
    return out;
}

int leadingSpaces (const juce::String& line)
{
    int n = 0;
    while (n < line.length() && line[n] == ' ')
        ++n;
    return n;
}

std::vector<juce::StringArray> blocksOf (const juce::String& text)
{
    std::vector<juce::StringArray> blocks (1);
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trim().isEmpty())
        {
            if (! blocks.back().isEmpty())
                blocks.emplace_back();
            continue;
        }
        blocks.back().add (line.trimEnd());
    }
    if (blocks.back().isEmpty())
        blocks.pop_back();
    return blocks;
}

// "-j, --jobs N" in bold names and an italic value.
juce::String formatHead (const juce::String& head)
{
    juce::StringArray parts;
    for (const auto& word : juce::StringArray::fromTokens (head, " ", ""))
    {
        if (word.startsWith ("-"))
        {
            const bool comma = word.endsWithChar (',');
            parts.add ("\\fB" + escaped (word.trimCharactersAtEnd (",")) + "\\fR" + (comma ? "," : ""));
        }
        else
            parts.add ("\\fI" + escaped (word) + "\\fR");
    }
    return parts.joinIntoString (" ");
}

// Splits an option line "  --jobs N           files ..." into its head and its
// text. Known heads are matched whole (their padding can be one space).
void splitItem (const juce::String& line, const juce::StringArray& heads, juce::String& head, juce::String& text)
{
    const auto t = line.trimStart();
    juce::String best;
    for (const auto& h : heads)
        if (h.length() > best.length() && t.startsWith (h) && (t.length() == h.length() || t[h.length()] == ' '))
            best = h;
    if (best.isEmpty())
    {
        const int gap = t.indexOf ("  ");
        best = gap > 0 ? t.substring (0, gap) : t.upToFirstOccurrenceOf (" ", false, false);
    }
    head = best;
    text = t.substring (best.length()).trim();
}

// Runs of spaces as one: the help pads its columns, a filled page does not.
juce::String collapsed (const juce::String& text)
{
    auto words = juce::StringArray::fromTokens (text, " ", "");
    words.removeEmptyStrings();
    return words.joinIntoString (" ");
}

bool isExampleLine (const juce::String& line)
{
    return line.trimStart().startsWith (juce::String (programName) + " ");
}
} // namespace

juce::String helpToRoff (const juce::String& helpText, const juce::StringArray& optionHeads)
{
    juce::String out;
    for (const auto& block : blocksOf (helpText))
    {
        int i = 0;
        if (block[0].startsWith ("usage:"))
        {
            out << ".PP\n.nf\n";
            for (; i < block.size(); ++i)
                out << escaped (block[i].fromFirstOccurrenceOf (i == 0 ? "usage:" : "", false, false).trim()) << "\n";
            out << ".fi\n";
            continue;
        }
        // A heading: a line of its own ending in ':' over indented lines.
        if (leadingSpaces (block[0]) == 0 && block[0].endsWithChar (':')
            && (block.size() == 1 || leadingSpaces (block[1]) >= 2))
        {
            out << ".PP\n.B " << escaped (block[0].dropLastCharacters (1)) << "\n";
            ++i;
        }
        else if (leadingSpaces (block[0]) == 0)
        {
            out << ".PP\n"
                << escaped (block.joinIntoString (" ")) << "\n";
            continue;
        }

        bool inExamples = false;
        for (; i < block.size(); ++i)
        {
            const auto& line = block[i];
            if (isExampleLine (line))
            {
                if (! inExamples)
                    out << ".RS\n.nf\n";
                inExamples = true;
                out << escaped (line.trim()) << "\n";
                continue;
            }
            if (inExamples)
            {
                out << ".fi\n.RE\n";
                inExamples = false;
            }
            juce::String head, text;
            splitItem (line, optionHeads, head, text);
            // Lines indented further continue the item's text.
            while (i + 1 < block.size() && leadingSpaces (block[i + 1]) > 2)
                text << " " << block[++i].trim();
            out << ".TP\n"
                << formatHead (head) << "\n"
                << escaped (collapsed (text)) << "\n";
        }
        if (inExamples)
            out << ".fi\n.RE\n";
    }
    return out;
}

juce::String manualPage (const juce::String& date)
{
    juce::StringArray heads;
    for (const auto command : commandsInOrder)
        for (const auto& o : optionNames (command))
        {
            const auto named = o.shortName.isNotEmpty() ? o.shortName + ", " + o.name : o.name;
            heads.addIfNotAlreadyThere (o.value.isNotEmpty() ? named + " " + o.value : named);
        }

    // The overview: its first line names the program, "usage:" gives the
    // synopsis, and its paragraphs the description up to the exit codes.
    const auto overview = blocksOf (helpText (""));
    juce::String synopsis, commands, description, exitStatus, examples;
    for (const auto& block : overview)
    {
        if (block[0].startsWith ("usage:"))
        {
            for (int i = 1; i < block.size(); ++i)
            {
                juce::String head, text;
                splitItem (block[i], {}, head, text);
                synopsis << escaped (head) << "\n";
                commands << ".TP\n.B " << escaped (head) << "\n"
                         << escaped (text) << "\n";
            }
            continue;
        }
        if (block[0] == "examples:")
        {
            juce::StringArray rest (block);
            rest.remove (0);
            examples << ".nf\n";
            for (const auto& line : rest)
                examples << escaped (line.trim()) << "\n";
            examples << ".fi\n";
            continue;
        }
        if (&block == &overview.front())
            continue;
        juce::StringArray para, exits;
        for (const auto& line : block)
            (exits.isEmpty() && ! line.startsWith ("Exit codes:") ? para : exits).add (line);
        if (! para.isEmpty())
            description << ".PP\n"
                        << escaped (para.joinIntoString (" ")) << "\n";
        if (! exits.isEmpty())
            exitStatus << escaped (exits.joinIntoString (" ").fromFirstOccurrenceOf ("Exit codes:", false, false).trim())
                       << "\n";
    }
    const auto summary = overview.front()[0].fromFirstOccurrenceOf (":", false, false).trim();

    juce::String page;
    page << ".\\\" Made by qz_make_docs from the program's help and option tables.\n"
         << ".TH QZ\\-IMBRA 1 \"" << date << "\" \"" << escaped (juce::String (programName) + " " + programVersion())
         << "\" \"User Commands\"\n"
         << ".nh\n.ad l\n"
         << ".SH NAME\n"
         << escaped (programName) << " \\- " << escaped (summary) << "\n"
         << ".SH SYNOPSIS\n.nf\n"
         << synopsis << ".fi\n"
         << ".SH DESCRIPTION\n"
         << commands << description;
    for (const auto command : commandsInOrder)
        page << ".SH \"" << juce::String (commandWord (command)).toUpperCase() << "\"\n"
             << helpToRoff (helpText (commandWord (command)), heads);
    page << ".SH \"EXIT STATUS\"\n"
         << exitStatus
         << ".SH FILES\n"
         << ".TP\n"
         << escaped ("$XDG_DATA_HOME/QZ/QZ-Imbra Suoni/") << "\n"
         << escaped (juce::String ("The user presets (*") + qzpresets::fileSuffix
                     + ") that --suono reads, saved from the window's SUONI button; "
                       "$XDG_DATA_HOME defaults to ~/.local/share.")
         << "\n"
         << ".SH EXAMPLES\n"
         << examples
         << ".SH \"SEE ALSO\"\n"
         << ".BR qz\\-imbra\\-standalone (1),\n"
         << ".BR ffmpeg (1)\n";
    return page;
}

juce::String bashCompletion()
{
    // A word in single quotes for the script.
    auto quoted = [] (const juce::String& word) {
        return "'" + word.replace ("'", "'\\''") + "'";
    };

    juce::StringArray commandWords;
    for (const auto command : commandsInOrder)
        commandWords.add (commandWord (command));

    // The options by what their value is, each name once.
    juce::String optionCases;
    juce::StringArray switchOptions, dirOptions, fileOptions, numberOptions;
    for (const auto command : commandsInOrder)
    {
        juce::StringArray words { "--help" };
        for (const auto& o : optionNames (command))
        {
            words.add (o.name);
            if (o.value.isEmpty() || o.name == "--preset" || o.name == "--suono")
                continue;
            const bool isSwitch = o.isParameter && ib::parameterFacts (o.parameterId).kind == ib::ParameterKind::onOff;
            auto& kind = isSwitch                                         ? switchOptions
                         : o.value == "DIR"                               ? dirOptions
                         : o.value.startsWith ("FILE") || o.value == "IN" ? fileOptions
                                                                          : numberOptions;
            kind.addIfNotAlreadyThere (o.name);
        }
        optionCases << "        " << commandWord (command) << ") opts=" << quoted (words.joinIntoString (" ")) << " ;;\n";
    }

    juce::StringArray presets;
    for (const auto& p : ibFactoryPresets())
        presets.add (p.name);

    juce::String s;
    s << "# bash completion for qz-imbra. Made by qz_make_docs from the program's\n"
         "# option and parameter tables; do not edit.\n"
         "\n"
         "# Candidates from a newline-separated list, quoted for the command line\n"
         "# unless the word being completed opened a quote of its own.\n"
         "_qz_imbra_reply()\n"
         "{\n"
         "    local cur=$1 list=$2 word IFS=$'\\n'\n"
         "    local bare=${cur#[\\\"\\']}\n"
         "    bare=${bare//\\\\/}\n"
         "    COMPREPLY=()\n"
         "    for word in $list; do\n"
         "        [[ $word == \"$bare\"* ]] || continue\n"
         "        if [[ $cur == [\\\"\\']* ]]; then\n"
         "            COMPREPLY+=(\"$word\")\n"
         "        else\n"
         "            COMPREPLY+=(\"$(printf '%q' \"$word\")\")\n"
         "        fi\n"
         "    done\n"
         "}\n"
         "\n"
         "# Files (-f) or folders (-d), one per line: names may hold spaces.\n"
         "_qz_imbra_paths()\n"
         "{\n"
         "    local IFS=$'\\n'\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    COMPREPLY=($(compgen \"$1\" -- \"$2\"))\n"
         "}\n"
         "\n"
         "_qz_imbra()\n"
         "{\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "    local command= i\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "        case ${COMP_WORDS[i]} in\n"
         "            "
      << commandWords.joinIntoString ("|") << "|analyze|help) command=${COMP_WORDS[i]}; break ;;\n"
                                              "        esac\n"
                                              "    done\n"
                                              "    if [[ -z $command ]]; then\n"
                                              "        COMPREPLY=($(compgen -W "
      << quoted (commandWords.joinIntoString (" ") + " help --help --version") << " -- \"$cur\"))\n"
                                                                                  "        return\n"
                                                                                  "    fi\n"
                                                                                  "    [[ $command == analyze ]] && command=analyse\n"
                                                                                  "    if [[ $command == help ]]; then\n"
                                                                                  "        COMPREPLY=($(compgen -W "
      << quoted (commandWords.joinIntoString (" ")) << " -- \"$cur\"))\n"
                                                       "        return\n"
                                                       "    fi\n"
                                                       "\n"
                                                       "    case $prev in\n"
                                                       "        --preset)\n"
                                                       "            _qz_imbra_reply \"$cur\" "
      << quoted (presets.joinIntoString ("\n")) << "\n"
                                                   "            return ;;\n"
                                                   "        --suono)\n"
                                                   "            local folder=\"${XDG_DATA_HOME:-$HOME/.local/share}/QZ/QZ-Imbra Suoni\" names= f\n"
                                                   "            for f in \"$folder\"/*"
      << qzpresets::fileSuffix << "; do\n"
                                  "                [[ -f $f ]] || continue\n"
                                  "                f=${f##*/}\n"
                                  "                names+=\"${f%"
      << qzpresets::fileSuffix << "}\"$'\\n'\n"
                                  "            done\n"
                                  "            _qz_imbra_reply \"$cur\" \"$names\"\n"
                                  "            return ;;\n";
    auto arm = [&s] (const juce::StringArray& names, const char* body) {
        if (! names.isEmpty())
            s << "        " << names.joinIntoString ("|") << ")\n"
              << body << "            return ;;\n";
    };
    arm (switchOptions, "            COMPREPLY=($(compgen -W 'on off' -- \"$cur\"))\n");
    arm (dirOptions, "            _qz_imbra_paths -d \"$cur\"\n");
    arm (fileOptions, "            _qz_imbra_paths -f \"$cur\"\n");
    // A number: nothing to offer.
    arm (numberOptions, "            COMPREPLY=()\n");
    s << "    esac\n"
         "\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$(_qz_imbra_options \"$command\")\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    _qz_imbra_paths -f \"$cur\"\n"
         "}\n"
         "\n"
         "_qz_imbra_options()\n"
         "{\n"
         "    local opts=\n"
         "    case $1 in\n"
      << optionCases
      << "    esac\n"
         "    printf '%s' \"$opts\"\n"
         "}\n"
         "\n"
         "complete -F _qz_imbra qz-imbra\n";
    return s;
}
} // namespace qzcli
