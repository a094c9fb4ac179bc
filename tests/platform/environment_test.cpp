#include "platform/environment.hpp"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

// Each test runs in a process of its own (ctest), so changing the environment is safe.
TEST(ProcessEnvironment, LooksUpAndWalksTheRealBlockInOrder) {
  ::setenv("CORVANE_ENV_FIRST", "one=with equals", 1);
  ::setenv("corvane_env_first", "", 1);
  ::unsetenv("CORVANE_ENV_UNSET");
  const Environment& env = process_environment();

  EXPECT_EQ(env.lookup("CORVANE_ENV_FIRST"), "one=with equals");
  EXPECT_EQ(env.lookup("corvane_env_first"), "");  // set, but empty
  EXPECT_EQ(env.lookup("CORVANE_ENV_UNSET"), std::nullopt);
  EXPECT_EQ(env.lookup(""), std::nullopt);
  EXPECT_EQ(env.lookup("CORVANE_ENV_FIRST=one"), std::nullopt);

  const auto entries = env.entries();
  const auto find = [&](const std::string& name) {
    return std::find_if(entries.begin(), entries.end(), [&](const EnvironmentEntry& e) { return e.name == name; });
  };
  ASSERT_NE(find("CORVANE_ENV_FIRST"), entries.end());
  ASSERT_NE(find("corvane_env_first"), entries.end());
  EXPECT_EQ(find("CORVANE_ENV_FIRST")->value, "one=with equals");
  EXPECT_EQ(find("corvane_env_first")->value, "");
  EXPECT_LT(find("CORVANE_ENV_FIRST"), find("corvane_env_first"));  // the block's own order
}

}  // namespace
}  // namespace corvane::platform
