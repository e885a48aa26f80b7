// The manual page and the bash completion made from the help and the option
// tables: the markup rules on small help texts, every option in its
// command's section, man's own verdict on the page, and the completion run
// in bash as a shell runs it.
#include "CliTestSupport.h"

#include "ManualPage.h"
#include "Options.h"

#include <set>

namespace
{
using clitest::ScratchDir;

TEST (ManualPage, HelpBlocksBecomeMarkup)
{
    struct Row
    {
        const char* what;
        const char* help;
        const char* roff;
    };
    const Row rows[] = {
        { "usage lines stay as they are",
          "usage: qz-imbra render IN OUT\n       qz-imbra render IN... --out-dir DIR\n",
          ".PP\n.nf\nqz\\-imbra render IN OUT\nqz\\-imbra render IN... \\-\\-out\\-dir DIR\n.fi\n" },
        { "a paragraph is filled, and a colon at a line's end does not make it a heading",
          "Reports on each IN without changing it:\nthe plug-in runs\n",
          ".PP\nReports on each IN without changing it: the plug\\-in runs\n" },
        { "a heading over options; a known head padded by one space; continued text; padding gone",
          "options:\n  --episodes-csv FILE also write\n  -j, --jobs N        files at once,\n                      one per core\n  --width W           Width:   0 %\n",
          ".PP\n.B options\n"
          ".TP\n\\fB\\-\\-episodes\\-csv\\fR \\fIFILE\\fR\nalso write\n"
          ".TP\n\\fB\\-j\\fR, \\fB\\-\\-jobs\\fR \\fIN\\fR\nfiles at once, one per core\n"
          ".TP\n\\fB\\-\\-width\\fR \\fIW\\fR\nWidth: 0 %\n" },
        { "examples are unfilled and indented",
          "examples:\n  qz-imbra demo demo.wav\n  qz-imbra analyse \"a b.wav\"\n",
          ".PP\n.B examples\n.RS\n.nf\nqz\\-imbra demo demo.wav\nqz\\-imbra analyse \"a b.wav\"\n.fi\n.RE\n" },
        { "backslashes, a leading dot and characters beyond ASCII are escaped",
          ".hidden \\ files \xe2\x80\x93 here\n",
          ".PP\n\\&.hidden \\e files \\[u2013] here\n" },
    };
    // The option heads that helpToRoff is told about. In the third row a single space parts
    // "--episodes-csv FILE" from "also write", so spacing alone cannot show where the head ends;
    // this list can.
    const juce::StringArray heads { "--episodes-csv FILE", "-j, --jobs N", "--width W" };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The help is decoded as UTF-8 because the last row holds the three bytes of U+2013, which
        // must arrive as one character to come out as \[u2013].
        EXPECT_EQ (qzcli::helpToRoff (juce::String::fromUTF8 (row.help), heads).toStdString(), row.roff);
    }
}

// The text of one ".SH" section.
juce::String sectionOf (const juce::String& page, const juce::String& title)
{
    // The closing quote and newline are part of the search, so a title matches only a heading that
    // is exactly that title, not a longer one that starts the same way.
    const auto start = page.indexOf (".SH \"" + title + "\"\n");
    // A missing section gives an empty string, which callers see as a failed check and not as a
    // match elsewhere on the page.
    if (start < 0)
        return {};
    // The next heading ends the section. The last section has none after it and runs to the end of
    // the page.
    const auto end = page.indexOf (start + 4, "\n.SH ");
    return page.substring (start, end < 0 ? page.length() : end);
}

// Commands and options come from the program's own tables, so an option added there is looked for
// here without a new row.
TEST (ManualPage, EveryOptionOfEveryCommandIsInItsSection)
{
    const auto page = qzcli::manualPage ("2027-01-03");
    for (const auto command : qzcli::commandsInOrder)
    {
        const juce::String word (qzcli::commandWord (command));
        SCOPED_TRACE (word);
        const auto section = sectionOf (page, word.toUpperCase());
        // This stops the test at the first command without a section; otherwise each of its
        // options would fail as well.
        ASSERT_TRUE (section.isNotEmpty());
        for (const auto& o : qzcli::optionNames (command))
        {
            // In bold where the command lists it, or named in the text.
            const auto name = o.name.replace ("-", "\\-");
            // The page writes hyphens escaped, so "--out-dir" is looked for as "\-\-out\-dir".
            EXPECT_TRUE (section.contains (name)) << o.name;
        }
    }
    EXPECT_TRUE (sectionOf (page, "EXIT STATUS").contains ("2 wrong command line"));
}

TEST (ManualPage, ManRendersItWithoutWarnings)
{
    ScratchDir scratch;
    const auto file = scratch.file ("qz-imbra.1");
    // Written as UTF-8 without a byte order mark and with plain line feeds: roff takes a line as a
    // request only if the dot comes first, and a mark would stand before the first one.
    ASSERT_TRUE (file.replaceWithText (qzcli::manualPage ("2027-01-03"), false, false, "\n"));

    qztest::SpawnOptions env;
    // A fixed width keeps line breaks, and so the phrases looked for below, the same in any
    // terminal.
    env.env = { { "MANWIDTH", "80" }, { "LC_ALL", "C.UTF-8" } };
    // The -l option makes man format this very file instead of searching its installed pages by
    // name.
    const auto run = qztest::runProgram ("/usr/bin/man", { "--warnings", "-l", file.getFullPathName().toStdString() }, env);
    EXPECT_EQ (run.exitCode, 0);
    // Formatting warnings go to standard error and need not change the exit code, so both are
    // checked.
    EXPECT_EQ (run.err, "");
    // These are the words as a reader sees them: the "\-" of the source must have come out as a
    // plain "-".
    for (const char* text : { "qz-imbra - the QZ-Imbra stereo imager", "EXIT STATUS", "-j, --jobs N",
                              "qz-imbra analyse album/ --recursive" })
        EXPECT_NE (run.out.find (text), std::string::npos) << text;
}

// Runs the completion the way bash calls it for the words typed so far, the
// last being the one completed; returns COMPREPLY.
std::set<std::string> complete (const ScratchDir& scratch, const std::vector<std::string>& words)
{
    // After -c and the script, "bash" becomes $0 and the completion's path $1. Once shift has
    // dropped the path, "$@" is the typed words alone, and COMP_CWORD is the index of the last:
    // for "qz-imbra" "an", $# is 2 and the index 1. Passing the words as arguments spares quoting
    // them inside the script.
    std::vector<std::string> args { "-c",
                                    "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                    "_qz_imbra; printf '%s\\n' \"${COMPREPLY[@]}\"",
                                    "bash", scratch.path ("completion.bash") };
    args.insert (args.end(), words.begin(), words.end());
    qztest::SpawnOptions env;
    // User presets are looked up below this folder, so those of whoever runs the test cannot add
    // replies.
    env.env = { { "XDG_DATA_HOME", scratch.path ("data") } };
    // Relative paths complete against the scratch folder, where the test has put its files.
    env.cwd = scratch.folder().getFullPathName().toStdString();
    const auto run = qztest::runProgram ("/bin/bash", args, env);
    EXPECT_EQ (run.exitCode, 0) << run.err;
    std::set<std::string> replies;
    // With an empty COMPREPLY, printf still prints one blank line. Skipping blank lines turns that
    // into an empty set, which the rows expecting no reply rely on.
    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (run.out.c_str())))
        if (line.isNotEmpty())
            replies.insert (line.toStdString());
    return replies;
}

TEST (Completion, CompletesCommandsOptionsPresetsAndPaths)
{
    ScratchDir scratch;
    ASSERT_TRUE (scratch.file ("completion.bash").replaceWithText (qzcli::bashCompletion(), false, false, "\n"));
    ASSERT_TRUE (scratch.file ("a b.wav").replaceWithText ("x"));
    ASSERT_TRUE (scratch.file ("album").createDirectory());
    // The folder for a user's own presets, below the XDG_DATA_HOME that complete() sets.
    const auto presets = scratch.file ("data").getChildFile ("QZ").getChildFile ("QZ-Imbra Suoni");
    ASSERT_TRUE (presets.createDirectory());
    ASSERT_TRUE (presets.getChildFile ("Mio (1).qzsuono").replaceWithText ("x"));
    // A file with another extension in the same folder: the --suono row expects "Mio (1)" alone,
    // so this one must be left out.
    ASSERT_TRUE (presets.getChildFile ("not a preset.txt").replaceWithText ("x"));

    struct Row
    {
        std::vector<std::string> words;
        std::set<std::string> expected;
        // When false, further replies are allowed: "--fail" must offer --fail-below but may offer
        // other options with that beginning.
        bool exact = true; // else: contains these
    };
    const Row rows[] = {
        { { "qz-imbra", "" }, { "render", "analyse", "snapshot", "demo", "merge", "help", "--help", "--version" } },
        { { "qz-imbra", "an" }, { "analyse" } },
        { { "qz-imbra", "help", "sn" }, { "snapshot" } },
        { { "qz-imbra", "analyse", "--fail" }, { "--fail-below" }, false },
        // analyse takes no --width: only the crossover among the parameters.
        { { "qz-imbra", "analyse", "--wi" }, {} },
        { { "qz-imbra", "render", "in.wav", "--wi" }, { "--width" } },
        // Preset names quoted for the line, or bare inside the user's quote.
        { { "qz-imbra", "render", "in.wav", "out.wav", "--preset", "Mas" }, { "Master\\ sicuro" } },
        { { "qz-imbra", "render", "--preset", "Controllo\\ m" }, { "Controllo\\ mono\\ \\(0%\\)" } },
        { { "qz-imbra", "render", "--preset", "\"Contr" }, { "Controllo mono (0%)" } },
        { { "qz-imbra", "snapshot", "--suono", "" }, { "Mio\\ \\(1\\)" } },
        { { "qz-imbra", "render", "--protect", "" }, { "on", "off" } },
        { { "qz-imbra", "analyse", "--jobs", "" }, {} },
        { { "qz-imbra", "render", "a.wav", "--out-dir", "al" }, { "album" } },
        { { "qz-imbra", "analyse", "--report", "a" }, { "a b.wav", "album" } },
        { { "qz-imbra", "analyse", "a" }, { "a b.wav", "album" } },
        { { "qz-imbra", "merge", "--" }, { "--report", "--csv", "--episodes-csv", "--help" } },
    };
    for (const auto& row : rows)
    {
        std::string typed;
        // Brackets make empty words and inner spaces visible in a failure, as in "[qz-imbra][]".
        for (const auto& w : row.words)
            typed += "[" + w + "]";
        SCOPED_TRACE (typed);
        const auto replies = complete (scratch, row.words);
        if (row.exact)
        {
            EXPECT_EQ (replies, row.expected);
        }
        else
            for (const auto& e : row.expected)
                EXPECT_TRUE (replies.count (e)) << e;
    }
}
} // namespace
