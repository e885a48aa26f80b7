// qz-imbra over a catalogue spread over machines and nights: shares that
// split it without talking, lists of odd names, rows as files finish, and a
// run killed at any moment that resumes to the report of one that was not.
#include "tools/CliTestSupport.h"

#include "AnalysisReport.h"
#include "support/Signals.h"

#include <fcntl.h>
#include <set>
#include <unistd.h>

using namespace clitest;

namespace
{
// A catalogue folder of short files with different figures, in two levels.
struct Archive
{
    explicit Archive (const juce::File& root, int count = 7) : folder (root.getChildFile ("archive"))
    {
        folder.getChildFile ("b-side").createDirectory();
        for (int i = 0; i < count; ++i)
        {
            const auto name = (i % 3 == 2 ? juce::String ("b-side/") : juce::String()) + "take-" + juce::String (i) + ".wav";
            auto signal = i % 2 == 0 ? makeStereoSignal (48000.0, 0.25 + 0.05 * i) : bassInverted (48000.0, 0.3);
            EXPECT_TRUE (writeAudio (folder.getChildFile (name), signal, 48000.0, 16));
            names.push_back (name);
        }
        EXPECT_TRUE (folder.getChildFile ("broken.wav").replaceWithText ("RIFF, and nothing else"));
        names.push_back ("broken.wav");
    }

    juce::File folder;
    std::vector<juce::String> names;
};

juce::String bytesOf (const juce::File& f)
{
    return f.loadFileAsString();
}

// Each entry of a report, by its index.
std::map<int, juce::String> entriesByIndex (const juce::var& report)
{
    std::map<int, juce::String> m;
    for (const auto& f : *report["files"].getArray())
        m[(int) f["index"]] = qzcli::jsonText (f);
    return m;
}

qztest::SpawnOptions stoppingAt (const std::string& point)
{
    qztest::SpawnOptions o;
    o.env.push_back ({ "QZ_IMBRA_TEST_JOURNAL_STOP", point });
    return o;
}
} // namespace

TEST (CliCatalogue, SharesAreDisjointCoverEveryFileAndAgreeWithOneRun)
{
    ScratchDir dir;
    const Archive archive (dir.folder());
    const auto whole = runCli ({ "analyse", str (archive.folder), "-r", "--report", dir.path ("whole.json") });
    ASSERT_EQ (whole.exitCode, 1) << whole.err; // the broken file
    const auto wholeJson = readJson (dir.file ("whole.json"));
    const auto count = (int) archive.names.size();
    ASSERT_EQ ((int) prop (wholeJson, "catalogue.inputs"), count);
    EXPECT_TRUE (prop (wholeJson, "catalogue.shard").isVoid());
    const auto fingerprint = prop (wholeJson, "catalogue.fingerprint").toString();
    EXPECT_EQ (fingerprint.length(), 64);
    const auto wholeEntries = entriesByIndex (wholeJson);
    ASSERT_EQ ((int) wholeEntries.size(), count);
    // One run lists its files in catalogue order: index 0, 1, 2, ...
    for (int i = 0; i < count; ++i)
        EXPECT_EQ ((int) wholeJson["files"][i]["index"], i);
    EXPECT_EQ (wholeJson["files"][0]["key"].toString(), "1:b-side/take-2.wav");

    for (const int n : { 1, 2, 3, 5, 12 })
    {
        std::set<int> seen;
        for (int k = 1; k <= n; ++k)
        {
            const auto share = juce::String (k) + "/" + juce::String (n);
            SCOPED_TRACE (share);
            const auto name = "shard-" + juce::String (k) + "-of-" + juce::String (n) + ".json";
            const auto run = runCli ({ "analyse", str (archive.folder), "-r", "--shard", share.toStdString(), "--jobs", "2",
                                       "--report", dir.path (name) });
            EXPECT_TRUE (run.exitCode == 0 || run.exitCode == 1 || run.exitCode == 3) << run.err;
            const auto json = readJson (dir.file (name));
            EXPECT_EQ (prop (json, "catalogue.shard").toString(), share);
            EXPECT_EQ (prop (json, "catalogue.fingerprint").toString(), fingerprint);
            EXPECT_EQ ((int) prop (json, "catalogue.inputs"), count);
            // The K-th share holds the places K-1, K-1+N, ...; its entries are one run's.
            int expected = k - 1;
            for (const auto& [index, entry] : entriesByIndex (json))
            {
                EXPECT_EQ (index, expected);
                expected += n;
                EXPECT_TRUE (seen.insert (index).second) << "index " << index << " in two shares";
                EXPECT_EQ (entry, wholeEntries.at (index));
            }
            EXPECT_GE (expected, count);
            EXPECT_EQ ((int) prop (json, "totals.files"), json["files"].size());
        }
        EXPECT_EQ ((int) seen.size(), count) << n << " shares";
    }

    // Another mount point of the same catalogue gives the same keys and shares.
    const auto mount = dir.file ("mnt");
    ASSERT_TRUE (mount.createDirectory());
    ASSERT_TRUE (archive.folder.createSymbolicLink (mount.getChildFile ("archive"), true));
    const auto elsewhere = runCli ({ "analyse", str (mount.getChildFile ("archive")), "-r", "--shard", "2/3",
                                     "--report", dir.path ("elsewhere.json") });
    const auto there = readJson (dir.file ("elsewhere.json"));
    EXPECT_EQ (prop (there, "catalogue.fingerprint").toString(), fingerprint) << elsewhere.err;
    EXPECT_EQ (qzcli::jsonText (there["files"][0]["key"]), qzcli::jsonText (readJson (dir.file ("shard-2-of-3.json"))["files"][0]["key"]));

    // Wrong shares are refused before any file.
    for (const auto& [share, message] : { std::pair { "0/4", "K counts from 1 to 4; an index that counts from 0" },
                                          std::pair { "5/4", "K counts from 1 to 4" },
                                          std::pair { "3", "is not K/N" } })
    {
        SCOPED_TRACE (share);
        const auto bad = runCli ({ "analyse", str (archive.folder), "--shard", share });
        EXPECT_EQ (bad.exitCode, 2);
        EXPECT_NE (bad.err.find (message), std::string::npos) << bad.err;
    }
}

TEST (CliCatalogue, ListsTakeOddNamesAsTheyAre)
{
    ScratchDir dir;
    const auto music = dir.file ("music");
    ASSERT_TRUE (music.createDirectory());
    const juce::StringArray names { "  two  spaces .wav", juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x99\xab.wav"),
                                    "line\nbreak.wav", "-0x.wav" };
    for (const auto& name : names)
        ASSERT_TRUE (writeAudio (music.getChildFile (name), makeStereoSignal (48000.0, 0.2), 48000.0, 16)) << name;
    // A Latin-1 name, as old shares hold: not UTF-8.
    const std::string latin1 = str (music) + "/caf\xe9.wav";
    {
        const int fd = ::open (latin1.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }

    std::string nulList, lineList;
    for (const auto& name : names)
        nulList += str (music.getChildFile (name)) + '\0';
    nulList += latin1 + '\0';
    for (const auto& name : names)
        if (! name.containsChar ('\n'))
            lineList += str (music.getChildFile (name)) + "\n";
    lineList += latin1 + "\n";
    // find lists the folders too: they are left out.
    lineList += str (music) + "\n";
    ASSERT_TRUE (dir.file ("nul.list").replaceWithData (nulList.data(), nulList.size()));
    ASSERT_TRUE (dir.file ("line.list").replaceWithData (lineList.data(), lineList.size()));

    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int files;
    };
    const Case cases[] = {
        { "NUL-separated", { "--files-from", dir.path ("nul.list"), "-0" }, 5 },
        { "NUL-separated, --null", { "--files-from", dir.path ("nul.list"), "--null" }, 5 },
        { "one a line", { "--files-from", dir.path ("line.list") }, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto args = std::vector<std::string> { "analyse", "--report", dir.path ("r.json") };
        args.insert (args.end(), c.args.begin(), c.args.end());
        const auto run = runCli (args);
        EXPECT_EQ (run.exitCode, 1) << run.err; // the Latin-1 name
        const auto json = readJson (dir.file ("r.json"));
        ASSERT_EQ (json["files"].size(), c.files) << run.out;
        std::set<juce::String> inputs;
        for (const auto& f : *json["files"].getArray())
            inputs.insert (f["input"].toString());
        for (const auto& name : names)
            if (c.files == 5 || ! name.containsChar ('\n'))
            {
                EXPECT_EQ (inputs.count (music.getChildFile (name).getFullPathName()), 1u) << name;
            }
        // The odd bytes shown, never a silent "not found".
        const auto latin = music.getFullPathName() + "/caf\\xe9.wav";
        EXPECT_EQ (inputs.count (latin), 1u) << run.out;
        for (const auto& f : *json["files"].getArray())
            if (f["input"].toString() == latin)
            {
                EXPECT_EQ (f["error"].toString(), latin + ": name is not UTF-8");
            }
        int errorRows = 0;
        for (const auto& row : tableLines (run.out))
            if (row.startsWith (latin + " "))
                errorRows += row.endsWith ("  error: name is not UTF-8") ? 1 : 100;
        EXPECT_EQ (errorRows, 1) << run.out;
        // A row is one line whatever the name holds.
        EXPECT_EQ (tableLines (run.out).size(), c.files + 2) << run.out;
        for (const auto& f : *json["files"].getArray())
            if (f["input"].toString() != latin)
            {
                EXPECT_EQ (f["status"].toString(), "ok") << f["input"].toString() << ": " << f["error"].toString();
            }
    }

    // The same list from standard input; a name starting with -0 after --.
    const auto piped = qztest::runProgram ("/bin/sh", { "-c", "exec \"$0\" analyse --files-from - -0 < \"$1\"", QZ_CLI_BINARY,
                                                        dir.path ("nul.list") });
    EXPECT_EQ (piped.exitCode, 1) << piped.err;
    EXPECT_TRUE (juce::String (piped.out).contains ("total: 5 files")) << piped.out;
    qztest::SpawnOptions inMusic;
    inMusic.cwd = str (music);
    const auto dashed = runCli ({ "analyse", "--report", dir.path ("d.json"), "--", "-0x.wav", "café ♫.wav" }, inMusic);
    EXPECT_EQ (dashed.exitCode, 0) << dashed.err;
    EXPECT_EQ (readJson (dir.file ("d.json"))["files"][0]["input"].toString(), music.getChildFile ("-0x.wav").getFullPathName());
    // Loose names are keyed below the folder that holds them all.
    EXPECT_EQ (readJson (dir.file ("d.json"))["files"][0]["key"].toString(), "0:-0x.wav");

    // A list's files keep their folders under --out-dir: an album's 01.wav is not another's.
    for (const auto* album : { "one", "two" })
        ASSERT_TRUE (dir.file (album).createDirectory() && writeAudio (dir.file (album).getChildFile ("01.wav"), makeStereoSignal (48000.0, 0.2), 48000.0, 16));
    const std::string albums = dir.path ("one/01.wav") + "\n" + dir.path ("two/01.wav") + "\n";
    ASSERT_TRUE (dir.file ("albums.list").replaceWithData (albums.data(), albums.size()));
    const auto rendered = runCli ({ "render", "--files-from", dir.path ("albums.list"), "--out-dir", dir.path ("out") });
    EXPECT_EQ (rendered.exitCode, 0) << rendered.err;
    EXPECT_TRUE (dir.file ("out/one/01.wav").existsAsFile() && dir.file ("out/two/01.wav").existsAsFile()) << rendered.out;

    const auto missing = runCli ({ "analyse", "--files-from", dir.path ("no-such.list") });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_NE (missing.err.find ("no-such.list"), std::string::npos) << missing.err;
    const auto nullAlone = runCli ({ "analyse", str (music), "-0" });
    EXPECT_EQ (nullAlone.exitCode, 2);
    EXPECT_NE (nullAlone.err.find ("--null reads the names of --files-from"), std::string::npos) << nullAlone.err;
}

TEST (CliCatalogue, RowsPrintAsTheFilesFinish)
{
    ScratchDir dir;
    const Archive archive (dir.folder());
    // Stopped after the second file's journal record, the run has printed
    // the rows of the files done and no total: they were not held back.
    const auto stopped = runCli ({ "analyse", str (archive.folder), "-r", "--jobs", "1", "--report", dir.path ("r.json") },
                                 stoppingAt ("2"));
    EXPECT_EQ (stopped.signal, SIGKILL) << stopped.err;
    const auto lines = juce::StringArray::fromLines (juce::String (stopped.out).trimEnd());
    ASSERT_EQ (lines.size(), 3) << stopped.out;
    EXPECT_TRUE (lines[0].startsWith ("file ")) << lines[0];
    // One job finishes the files in catalogue order.
    EXPECT_TRUE (lines[1].startsWith (str (archive.folder) + "/b-side/take-2.wav")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith (str (archive.folder) + "/broken.wav")) << lines[2];
    EXPECT_FALSE (dir.file ("r.json").exists());
}

TEST (CliCatalogueThreaded, AKilledRunResumesToTheReportOfOneThatWasNot)
{
    ScratchDir dir;
    const Archive archive (dir.folder(), 9);
    const std::vector<std::string> common { "analyse", str (archive.folder), "-r", "--below", "0.5", "--fail-below", "-0.5" };
    auto withReport = [&] (const juce::String& base, std::vector<std::string> extra) {
        auto args = common;
        for (const auto& [option, ext] : { std::pair { "--report", ".json" }, std::pair { "--csv", ".csv" },
                                           std::pair { "--episodes-csv", ".episodes.csv" } })
            extra.insert (extra.end(), { option, dir.path (base + ext) });
        args.insert (args.end(), extra.begin(), extra.end());
        return args;
    };
    const auto clean = runCli (withReport ("clean", { "--jobs", "3" }));
    ASSERT_EQ (clean.exitCode, 1) << clean.err;
    const auto cleanLines = tableLines (clean.out);

    // Killed after the header, inside the header, after a file, inside a
    // file's line, after the last file; resumed with another number of jobs.
    for (const char* point : { "0", "0:7", "1", "3:25", "4:1", "9" })
    {
        SCOPED_TRACE (point);
        for (const auto* ext : { ".json", ".csv", ".episodes.csv", ".json.journal" })
            dir.file (juce::String ("k") + ext).deleteFile();
        const auto killed = runCli (withReport ("k", { "--jobs", "2" }), stoppingAt (point));
        EXPECT_EQ (killed.signal, SIGKILL) << killed.err;
        EXPECT_FALSE (dir.file ("k.json").exists());
        // What kill -9 leaves of a document being written.
        ASSERT_TRUE (dir.file (".k.json.qz-99999-0.part").replaceWithText ("{ half a report"));

        const auto resumed = runCli (withReport ("k", { "--jobs", "3", "--resume" }));
        EXPECT_EQ (resumed.exitCode, clean.exitCode) << resumed.err;
        for (const auto* ext : { ".json", ".csv", ".episodes.csv" })
            EXPECT_EQ (bytesOf (dir.file (juce::String ("k") + ext)), bytesOf (dir.file (juce::String ("clean") + ext))) << ext;
        EXPECT_EQ (tableLines (resumed.out).strings.getLast(), cleanLines.strings.getLast());
        EXPECT_FALSE (dir.file (".k.json.qz-99999-0.part").exists());
    }

    // A second resume has nothing left to do, and says so.
    const auto again = runCli (withReport ("k", { "--resume" }));
    EXPECT_NE (again.err.find ("resuming: 10 of 10 files were done before"), std::string::npos) << again.err;
    EXPECT_EQ (bytesOf (dir.file ("k.json")), bytesOf (dir.file ("clean.json")));

    // A file changed since is done again; one of the others is not.
    const auto changed = archive.folder.getChildFile ("take-0.wav");
    ASSERT_TRUE (writeAudio (changed, bassInverted (48000.0, 0.4), 48000.0, 16));
    const auto redone = runCli (withReport ("k", { "--resume" }));
    EXPECT_NE (redone.err.find ("resuming: 9 of 10 files"), std::string::npos) << redone.err;
    const auto lines = tableLines (redone.out);
    ASSERT_EQ (lines.size(), 3) << redone.out;
    EXPECT_TRUE (lines[1].startsWith (str (changed))) << lines[1];
    for (const auto& row : cleanLines)
        if (row.startsWith (str (changed)))
        {
            EXPECT_NE (lines[1], row); // measured again, not taken from the journal
        }

    // A journal of other settings is refused and left alone; --resume needs a report.
    auto other = withReport ("k", { "--resume" });
    other[4] = "0.25";
    const auto refused = runCli (other);
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_NE (refused.err.find ("episodeRule"), std::string::npos) << refused.err;
    const auto noReport = runCli ({ "analyse", str (archive.folder), "--resume" });
    EXPECT_EQ (noReport.exitCode, 2);
    EXPECT_NE (noReport.err.find ("--resume needs --report"), std::string::npos) << noReport.err;
}
