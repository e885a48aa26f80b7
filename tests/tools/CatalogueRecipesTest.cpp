// The README's recipes for catalogues larger than one machine, run as
// written on this one: GNU parallel on local job slots in place of hosts,
// the Slurm script and the Kubernetes pod's commands with the index each
// scheduler sets given by hand. Each merged report must be a single run's.
#include "support/CatalogueRuns.h"

#include <cstdlib>
#include <regex>
#include <sstream>

using namespace clitest;

namespace
{
// The fenced blocks of the README section under `heading`, up to the next
// heading of any level.
std::vector<std::string> blocksUnder (const std::string& heading)
{
    std::istringstream readme (juce::File (QZ_SOURCE_DIR).getChildFile ("README.md").loadFileAsString().toStdString());
    std::vector<std::string> blocks;
    std::string line;
    bool under = false, fenced = false;
    while (std::getline (readme, line))
    {
        if (! under)
        {
            under = line == heading;
            continue;
        }
        if (line.rfind ("```", 0) == 0)
        {
            fenced = ! fenced;
            if (fenced)
                blocks.emplace_back();
            continue;
        }
        if (fenced)
            blocks.back() += line + "\n";
        else if (line.rfind ("#", 0) == 0)
            break;
    }
    return blocks;
}

std::string replaced (std::string text, const std::vector<std::pair<std::string, std::string>>& edits)
{
    for (const auto& [from, to] : edits)
    {
        EXPECT_NE (text.find (from), std::string::npos) << "the recipe has " << from;
        for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);
    }
    return text;
}

// A shell script run in `cwd`, with qz-imbra of this build first on PATH.
qztest::ProcessResult shell (const std::string& script, const juce::File& cwd,
                             std::vector<std::pair<std::string, std::string>> env = {})
{
    const auto bin = juce::File (QZ_CLI_BINARY).getParentDirectory().getFullPathName().toStdString();
    env.push_back ({ "PATH", bin + ":" + std::string (std::getenv ("PATH")) });
    qztest::SpawnOptions o;
    o.env = env;
    o.cwd = str (cwd);
    o.env.push_back ({ "XDG_DATA_HOME", str (cwd.getChildFile ("xdg")) });
    return qztest::runProgram ("/bin/sh", { "-c", script }, o);
}

// The merged report must read as the corpus analysed once.
void expectSingleRun (const ScratchDir& dir, const ShardCorpus& corpus, const juce::File& merged, bool fromList = false)
{
    ASSERT_TRUE (merged.existsAsFile());
    const auto run = fromList ? runCli ({ "analyse", "--files-from", dir.path ("list"), "-0", "--report", dir.path ("one.json") })
                              : runCli ({ "analyse", str (corpus.folder), "-r", "--report", dir.path ("one.json") });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto one = parsedFile (dir.file ("one.json"));
    EXPECT_EQ (comparable (parsedFile (merged), one), comparable (one, one));
}
} // namespace

TEST (CatalogueRecipes, GnuParallelOnLocalSlotsMergesToOneRun)
{
    const auto blocks = blocksUnder ("#### GNU parallel");
    ASSERT_EQ (blocks.size(), 3u) << "shared folder, --transferfile, local slots";

    struct Row
    {
        const char* name;
        std::string script;
        juce::String merged;
        bool fromList = false;
    };
    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), false, "music");
    dir.file ("reports").createDirectory();
    const std::vector<Row> rows {
        // As written for one machine.
        { "local slots", blocks[2], "qc.json" },
        // The shared folder's, the hosts being this one (":" is the local login).
        { "shared folder", replaced (blocks[0], { { "alpha,beta,gamma", ":" }, { "/mnt/archive", str (dir.folder()) }, { "N=32", "N=3" } }), "qc.json" },
        // The list sent to each host and the reports brought back; here the
        // host is this one, which has the files already.
        { "transferred list", "find \"$PWD/music\" -type f -print0 > list\n" + replaced (blocks[1], { { "alpha,beta,gamma", ":" }, { "N=32", "N=3" } }),
          "qc.json", true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        for (const auto& folder : { dir.file ("reports"), dir.folder() })
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "shard-*"))
                f.deleteFile();
        dir.file (row.merged).deleteFile();
        const auto run = shell (row.script, dir.folder());
        EXPECT_EQ (run.exitCode, 0) << run.out << run.err;
        expectSingleRun (dir, corpus, dir.file (row.merged), row.fromList);
    }
}

TEST (CatalogueRecipes, SlurmArrayTasksMergeToOneRun)
{
    const auto blocks = blocksUnder ("#### A Slurm job array");
    ASSERT_EQ (blocks.size(), 2u) << "the script and its submission";

    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), false, "music");
    dir.file ("reports").createDirectory();
    const std::vector<std::pair<std::string, std::string>> here { { "/mnt/archive", str (dir.folder()) }, { "/32\"", "/3\"" } };
    // Slurm counts the tasks of --array=1-N from 1, as K does.
    const auto script = replaced (blocks[0], here);
    for (int task = 1; task <= 3; ++task)
    {
        const auto run = shell (script, dir.folder(), { { "SLURM_ARRAY_TASK_ID", std::to_string (task) }, { "SLURM_CPUS_PER_TASK", "2" } });
        EXPECT_EQ (run.exitCode, 0) << task << ": " << run.err;
    }
    std::smatch wrap;
    ASSERT_TRUE (std::regex_search (blocks[1], wrap, std::regex ("--wrap '([^']*)'")));
    const auto run = shell (replaced (wrap[1].str(), { here[0] }), dir.folder());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    expectSingleRun (dir, corpus, dir.file ("qc.json"));
}

TEST (CatalogueRecipes, KubernetesIndexedPodsMergeToOneRun)
{
    const auto blocks = blocksUnder ("#### A Kubernetes indexed job");
    ASSERT_EQ (blocks.size(), 2u) << "the job and the merge";

    // The pod's script: the lines of the block under "args:".
    std::string pod;
    {
        std::istringstream lines (blocks[0]);
        std::string line;
        bool inside = false;
        while (std::getline (lines, line))
        {
            if (inside && line.rfind ("              ", 0) != 0)
                break;
            if (inside)
                pod += line.substr (14) + "\n";
            inside = inside || line.find ("- |") != std::string::npos;
        }
    }
    ASSERT_NE (pod.find ("JOB_COMPLETION_INDEX"), std::string::npos) << pod;

    ScratchDir dir;
    const ShardCorpus corpus (dir.folder(), false, "archive");
    dir.file ("reports").createDirectory();
    const std::vector<std::pair<std::string, std::string>> mounts { { "/archive", str (dir.file ("archive")) },
                                                                    { "/reports/", str (dir.file ("reports")) + "/" } };
    auto edits = mounts;
    edits.push_back ({ "/32\"", "/3\"" });
    // Kubernetes counts the completions from 0; the recipe adds 1.
    for (int index = 0; index < 3; ++index)
    {
        const auto run = shell (replaced (pod, edits), dir.folder(), { { "JOB_COMPLETION_INDEX", std::to_string (index) } });
        EXPECT_EQ (run.exitCode, 0) << index << ": " << run.err;
        EXPECT_TRUE (dir.file ("reports/shard-" + juce::String (index + 1) + ".json").existsAsFile());
    }
    const auto run = shell (replaced (blocks[1], { mounts[1] }), dir.folder());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    expectSingleRun (dir, corpus, dir.file ("reports/qc.json"));
}
