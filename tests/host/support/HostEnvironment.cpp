#include <gtest/gtest.h>

#include "host/support/BuiltPlugins.h"
#include "support/InstalledCopies.h"

// Every test of this program loads the bundles of this build, whatever copies
// the user or the system has installed: the isolated home is in place before
// the first test, so no test can forget it, and a system-wide copy of the LV2
// bundle is hidden before main, while the process has one thread.
namespace
{
[[maybe_unused]] const bool systemCopiesHidden = qztest::hideInstalledLv2Copies (QZ_LV2_URI);

class IsolatedFromInstalledPlugins final : public testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE (qztest::isolatedHome().isDirectory()); }
};

[[maybe_unused]] const auto* const isolation = testing::AddGlobalTestEnvironment (new IsolatedFromInstalledPlugins);
} // namespace
