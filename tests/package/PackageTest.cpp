// The Debian package built from this tree (the qz_deb target, which the
// Package.Build fixture runs): what it holds, its control fields, what
// lintian, lv2_validate and desktop-file-validate say, and its bundles and
// programs working from a dpkg -x copy. Nothing is installed system-wide.
#include <gtest/gtest.h>

#include "support/InstalledCopies.h"
#include "support/Spawn.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The host check of the unpacked bundle would meet an installed package's
// copy first; hidden before main, while the process has one thread.
[[maybe_unused]] const bool systemCopiesHidden = qztest::hideInstalledLv2Copies (QZ_LV2_URI);

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (! line.empty())
            lines.push_back (line);
    return lines;
}

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed (std::string s)
{
    while (! s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A fresh folder of this test process's own, removed at exit.
const fs::path& scratch()
{
    struct Folder
    {
        fs::path path;
        Folder()
        {
            auto pattern = (fs::temp_directory_path() / "qz-package-XXXXXX").string();
            if (mkdtemp (pattern.data()) != nullptr)
                path = pattern;
        }
        ~Folder() { fs::remove_all (path); }
    };
    static const Folder folder;
    return folder.path;
}

// The package unpacked with dpkg -x, once per test process.
const fs::path& unpacked()
{
    static const fs::path root = [] {
        const auto dir = scratch() / "root";
        const auto run = qztest::runProgram ("/usr/bin/dpkg-deb", { "-x", QZ_DEB_FILE, dir.string() });
        return run.exitCode == 0 ? dir : fs::path();
    }();
    return root;
}

// The programs and plug-ins run with HOME and the LV2 search path pointed
// into the scratch folder: no user's or system's copy takes part.
qztest::SpawnOptions isolated()
{
    const auto home = scratch() / "home";
    fs::create_directories (home);
    return { { { "HOME", home.string() },
               { "XDG_CONFIG_HOME", (home / ".config").string() },
               { "XDG_DATA_HOME", (home / ".local/share").string() },
               { "LV2_PATH", (unpacked() / "usr/lib/lv2").string() } },
             {},
             {},
             false };
}

std::string field (const std::string& name)
{
    return trimmed (qztest::runProgram ("/usr/bin/dpkg-deb", { "-f", QZ_DEB_FILE, name }).out);
}
} // namespace

TEST (Package, HoldsExactlyTheExpectedFiles)
{
    const auto run = qztest::runProgram ("/usr/bin/dpkg-deb", { "-c", QZ_DEB_FILE });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // mode, owner, path; the VST3 bundle's architecture folder as <arch>.
    const std::regex columns (R"(^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+(.*)$)");
    const std::regex arch ("/Contents/[^/]+-linux/");
    std::set<std::string> actual;
    for (const auto& line : linesOf (run.out))
    {
        std::smatch m;
        ASSERT_TRUE (std::regex_match (line, m, columns)) << line;
        actual.insert (std::regex_replace (m[1].str() + " " + m[2].str() + " " + m[3].str(), arch, "/Contents/<arch>/"));
    }

    std::set<std::string> expected;
    for (const auto& line : linesOf (readFile (QZ_EXPECTED_CONTENTS)))
        if (line[0] != '#')
            expected.insert (line);

    for (const auto& line : expected)
        EXPECT_TRUE (actual.count (line)) << "missing: " << line;
    for (const auto& line : actual)
        EXPECT_TRUE (expected.count (line)) << "not expected: " << line;
}

TEST (Package, ControlFieldsNameVersionAndDependencies)
{
    const auto juce = qztest::runProgram ("/usr/bin/dpkg-query", { "--show", "--showformat=${source:Version}", "juce-modules-source" });
    ASSERT_EQ (juce.exitCode, 0);
    const auto arch = trimmed (qztest::runProgram ("/usr/bin/dpkg", { "--print-architecture" }).out);

    struct Row
    {
        const char* field;
        std::string equals;                // exact value, or "" to skip
        std::vector<std::string> contains; // parts of the value
        std::vector<std::string> lacks;
    };
    const std::vector<Row> rows {
        { "Package", "qz-imbra", {}, {} },
        { "Version", QZ_PROJECT_VERSION, {}, {} },
        { "Architecture", arch, {}, {} },
        { "Built-Using", "juce (= " + juce.out + ")", {}, {} },
        { "Recommends", "libjack-jackd2-0 | libjack0", {}, {} },
        { "Section", "sound", {}, {} },
        // From dpkg-shlibdeps (linked), then what JUCE loads at run time; the
        // JACK library is loaded only on demand and stays a recommendation.
        { "Depends", "", { "libc6 (>= ", "libstdc++6 (>= ", "libfreetype6 (>= ", "libasound2 (>= ", "libx11-6", "libxext6", "libxcursor1", "libxinerama1", "libxrandr2", "libxrender1", "fontconfig-config", "fonts-dejavu-core" }, { "libjack" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.field);
        const auto value = field (row.field);
        if (! row.equals.empty())
        {
            EXPECT_EQ (value, row.equals);
        }
        for (const auto& part : row.contains)
            EXPECT_NE (value.find (part), std::string::npos) << part << " in " << value;
        for (const auto& part : row.lacks)
            EXPECT_EQ (value.find (part), std::string::npos) << part << " in " << value;
    }
}

// No error; every warning is one the README's packaging section lists.
TEST (Package, LintianFindsNoErrorsAndOnlyTheListedWarnings)
{
    const auto run = qztest::runProgram (QZ_LINTIAN, { "--pedantic", QZ_DEB_FILE });
    ASSERT_TRUE (run.exitCode == 0 || run.exitCode == 1) << run.err;
    const std::set<std::string> listed {};
    for (const auto& line : linesOf (run.out))
    {
        EXPECT_NE (line.rfind ("E: ", 0), 0u) << line;
        if (line.rfind ("W: ", 0) == 0)
        {
            EXPECT_TRUE (listed.count (line)) << "a warning the README does not list: " << line;
        }
    }
}

TEST (Package, DesktopEntryValidatesAndItsIconsHaveTheirSizes)
{
    ASSERT_FALSE (unpacked().empty());
    const auto desktop = unpacked() / "usr/share/applications/qz-imbra.desktop";
    const auto run = qztest::runProgram (QZ_DESKTOP_FILE_VALIDATE, { desktop.string() });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out + run.err, "");

    const auto entry = readFile (desktop);
    for (const char* line : { "Exec=qz-imbra-standalone\n", "Icon=qz-imbra\n", "StartupWMClass=QZ-Imbra\n" })
        EXPECT_NE (entry.find (line), std::string::npos) << line;

    // Width and height from each PNG's header.
    for (const int n : { 16, 22, 24, 32, 48, 64, 128, 256 })
    {
        SCOPED_TRACE (n);
        const auto png = readFile (unpacked() / ("usr/share/icons/hicolor/" + std::to_string (n) + "x" + std::to_string (n) + "/apps/qz-imbra.png"));
        ASSERT_GE (png.size(), 24u);
        ASSERT_EQ (png.substr (1, 3), "PNG");
        const auto be32 = [&png] (size_t at) { return (unsigned) (unsigned char) png[at] << 24 | (unsigned) (unsigned char) png[at + 1] << 16
                                                      | (unsigned) (unsigned char) png[at + 2] << 8 | (unsigned) (unsigned char) png[at + 3]; };
        EXPECT_EQ (be32 (16), (unsigned) n);
        EXPECT_EQ (be32 (20), (unsigned) n);
    }
}

// lv2_validate's errors on the packaged bundle: only the on/off parameters'
// lv2:portProperty, which JUCE's LV2 host reads (cmake/Lv2Class.cmake); JUCE's
// own Turtle gave 24.
// Each program's page, as man reads it from the package; the completion is
// the one made from this tree's option tables (tests/tools/ManualPageTest).
TEST (Package, ManualPagesRenderWithoutWarnings)
{
    ASSERT_FALSE (unpacked().empty());
    for (const char* program : { "qz-imbra", "qz-imbra-standalone" })
    {
        SCOPED_TRACE (program);
        const auto page = unpacked() / "usr/share/man/man1" / (std::string (program) + ".1.gz");
        qztest::SpawnOptions env;
        env.env = { { "MANWIDTH", "80" }, { "LC_ALL", "C.UTF-8" } };
        const auto run = qztest::runProgram ("/usr/bin/man", { "--warnings", "-l", page.string() }, env);
        EXPECT_EQ (run.exitCode, 0);
        EXPECT_EQ (run.err, "");
        EXPECT_NE (run.out.find (std::string (program) + " - "), std::string::npos) << run.out;
    }
    const auto completion = readFile (unpacked() / "usr/share/bash-completion/completions/qz-imbra");
    EXPECT_NE (completion.find ("complete -F _qz_imbra qz-imbra"), std::string::npos);
}

TEST (Package, Lv2ValidateFindsOnlyTheKeptPortProperties)
{
    ASSERT_FALSE (unpacked().empty());
    const auto bundle = unpacked() / "usr/lib/lv2/QZ-Imbra.lv2";
    std::vector<std::string> args;
    for (const char* ttl : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
        args.push_back ((bundle / ttl).string());
    const auto run = qztest::runProgram (QZ_LV2_VALIDATE, args);
    const auto all = run.out + run.err;

    int errors = 0;
    for (const auto& line : linesOf (all))
        if (line.find ("error: ") != std::string::npos && line.find ("Found ") == std::string::npos)
        {
            ++errors;
            EXPECT_NE (line.find ("Subject not in domain <http://lv2plug.in/ns/lv2core#Port>"), std::string::npos) << line;
        }
    EXPECT_EQ (errors, 6) << all;
    EXPECT_NE (all.find ("Found 6 errors"), std::string::npos) << all;
}

// The unpacked bundles load and process in the host check, and the unpacked
// command line runs: stripping and the layout broke nothing.
TEST (Package, UnpackedBundlesLoadAndProgramsRun)
{
    ASSERT_FALSE (unpacked().empty());
    const auto root = unpacked();
    const auto check = qztest::runProgram (QZ_HOST_CHECK, { (root / "usr/lib/vst3/QZ-Imbra.vst3").string(), (root / "usr/lib/lv2/QZ-Imbra.lv2").string() },
                                           isolated());
    EXPECT_EQ (check.exitCode, 0) << check.out << check.err;
    EXPECT_NE (check.out.find ("both plug-ins load and process"), std::string::npos) << check.out;

    const auto cli = qztest::runProgram ((root / "usr/bin/qz-imbra").string(), { "--version" }, isolated());
    EXPECT_EQ (cli.exitCode, 0) << cli.err;
    EXPECT_EQ (trimmed (cli.out), std::string ("qz-imbra ") + QZ_PROJECT_VERSION);
}

// What a DAW loads with the plug-ins: the libraries the system has anyway,
// never JACK (the Standalone loads it on demand) nor a decoder library.
TEST (Package, PluginsLinkNoJackNorDecoders)
{
    ASSERT_FALSE (unpacked().empty());
    for (const char* plugin : { "usr/lib/lv2/QZ-Imbra.lv2/libQZ-Imbra.so", "usr/lib/vst3/QZ-Imbra.vst3/Contents/" QZ_VST3_ARCH "/QZ-Imbra.so" })
    {
        SCOPED_TRACE (plugin);
        const auto run = qztest::runProgram (QZ_READELF, { "-d", (unpacked() / plugin).string() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        int needed = 0;
        for (const auto& line : linesOf (run.out))
        {
            if (line.find ("(NEEDED)") == std::string::npos)
                continue;
            ++needed;
            for (const char* library : { "libjack", "libavformat", "libavcodec", "libswresample", "libavutil" })
                EXPECT_EQ (line.find (library), std::string::npos) << line;
        }
        EXPECT_GT (needed, 0);
    }
}
