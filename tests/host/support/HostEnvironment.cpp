#include <gtest/gtest.h>

#include "host/support/BuiltPlugins.h"

// Every test of this program loads the bundles of this build, whatever copies
// the user has installed: the isolated home is in place before the first test,
// so no test can forget it.
namespace
{
class IsolatedFromInstalledPlugins final : public testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE (qztest::isolatedHome().isDirectory()); }
};

[[maybe_unused]] const auto* const isolation = testing::AddGlobalTestEnvironment (new IsolatedFromInstalledPlugins);
} // namespace
