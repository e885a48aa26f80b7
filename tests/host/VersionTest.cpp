// The project's one version, project(VERSION) in CMake, wherever the product
// states one.
#include <gtest/gtest.h>

#include "host/support/BuiltPlugins.h"
#include "support/Spawn.h"

namespace
{
const juce::String version { QZ_PROJECT_VERSION };

// A statement "<key> <value> ;" of the plug-in's own description in dsp.ttl.
juce::String ttlValue (const juce::String& ttl, const juce::String& key)
{
    const auto at = ttl.indexOf (key + " ");
    if (at < 0)
        return "<no " + key + ">";
    return ttl.substring (at + key.length()).upToFirstOccurrenceOf (";", false, false).trim().unquoted();
}
} // namespace

TEST (ProductVersion, HostsAndBundlesStateTheProjectVersion)
{
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    ASSERT_EQ (parts.size(), 3) << version;

    auto vst3 = qztest::loadBuilt (qztest::Format::vst3);
    ASSERT_TRUE (vst3) << vst3.error;
    EXPECT_EQ (vst3.plugin->getPluginDescription().version, version);

    // The LV2's major version is its URI; minor and micro are the last two parts.
    const auto ttl = qztest::builtLv2().getChildFile ("dsp.ttl").loadFileAsString();
    EXPECT_EQ (ttlValue (ttl, "doap:revision"), version);
    EXPECT_EQ (ttlValue (ttl, "lv2:minorVersion"), parts[1]);
    EXPECT_EQ (ttlValue (ttl, "lv2:microVersion"), parts[2]);

#ifdef QZ_CLI_BINARY
    qztest::isolatedHome();
    const auto cli = qztest::runProgram (QZ_CLI_BINARY, { "--version" });
    EXPECT_EQ (cli.exitCode, 0) << cli.err;
    EXPECT_EQ (juce::String (cli.out).trim(), "qz-imbra " + version);
#endif
#ifdef QZ_HOST_CHECK
    qztest::isolatedHome();
    const auto report = qztest::runProgram (QZ_HOST_CHECK, { qztest::builtVst3().getFullPathName().toStdString(),
                                                             qztest::builtLv2().getFullPathName().toStdString() });
    EXPECT_NE (report.out.find ("version:    " + version.toStdString() + "\n"), std::string::npos) << report.out;
#endif
}
