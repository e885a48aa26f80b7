#include <gtest/gtest.h>

#include "host/support/BuiltPlugins.h"
#include "support/Spawn.h"

// A user who ran scripts/install.sh has copies of both bundles in ~/.lv2 and
// ~/.vst3, and an LV2 copy with our URI there is what lilv finds first. The
// host tests must still load the bundles of this build: this runs some of them
// again, as a separate process, with HOME (and LV2_PATH) pointing at such a
// user's home. The copies there cannot even be loaded, so a test that reached
// one would fail on it rather than pass on the wrong binary.
TEST (HostIsolation, InstalledCopiesInTheUsersHomeDoNotReplaceTheBuiltBundles)
{
    const auto user = qztest::isolatedHome().getChildFile ("installed-user");
    const auto lv2Copy = user.getChildFile (".lv2").getChildFile (qztest::builtLv2().getFileName());
    const auto vst3Copy = user.getChildFile (".vst3").getChildFile (qztest::builtVst3().getFileName());
    for (const auto& [built, copy] : { std::pair { qztest::builtLv2(), lv2Copy }, std::pair { qztest::builtVst3(), vst3Copy } })
    {
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (built.copyDirectoryTo (copy)) << copy.getFullPathName();
        for (const auto& library : copy.findChildFiles (juce::File::findFiles, true, "*.so"))
            ASSERT_TRUE (library.replaceWithText ("not a shared object")) << library.getFullPathName();
    }

    // Seen from that home without the tests' isolation, the copy shadows the build.
    {
        const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", user.getFullPathName().toRawUTF8(), 1);
        const auto shadowed = qzhost::loadLv2 (qztest::builtLv2(), qztest::lv2Uri());
        setenv ("HOME", home.toRawUTF8(), 1);
        ASSERT_FALSE (shadowed);
        EXPECT_TRUE (shadowed.error.contains (lv2Copy.getFullPathName())) << shadowed.error;
        EXPECT_TRUE (shadowed.error.contains ("remove the qz-imbra package or the per-user install")) << shadowed.error;
    }

    qztest::SpawnOptions options;
    options.env = { { "HOME", user.getFullPathName().toStdString() },
                    { "LV2_PATH", user.getChildFile (".lv2").getFullPathName().toStdString() } };
    options.unsetEnv = { "XDG_DATA_HOME", "XDG_CONFIG_HOME" };
    // One process per test, as ctest runs them: a test must not rely on
    // another one having set up the isolation first.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    for (const char* test : { "Lv2Host.OffersTheSevenFactoryProgramsAsPresets", "Lv2Host.PresetChosenByTheHostSetsItsFourValuesOnly",
                              "Lv2Host.StateOfOneInstanceRestoresIntoAFreshInstance", "Vst3Host.StateOfOneInstanceRestoresIntoAFreshInstance",
                              "Formats/HostedPlugin.ParameterList/LV2", "Lv2Info.BundleDescribesAStereoEffect" })
    {
        SCOPED_TRACE (test);
        const auto run = qztest::runProgram (self, { std::string ("--gtest_filter=") + test }, options);
        EXPECT_EQ (run.exitCode, 0) << run.out << run.err;
        EXPECT_NE (run.out.find ("[  PASSED  ] 1 test."), std::string::npos) << run.out;
    }

    user.deleteRecursively();
}
