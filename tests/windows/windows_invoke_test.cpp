// corvane-invoke.exe under wine, end to end: a tools/call relayed through the fake StudioMCP.exe.
#include "fake_studio.hpp"
#include "test_system.hpp"
#include "windows_support.hpp"

namespace corvane::windows_test {
namespace {

const std::filesystem::path kInvoke = CORVANE_INVOKE_TOOL;

TEST(WindowsInvoke, StudioRpcRelaysAToolCallThroughStudioMcpExe) {
  corvane::testing::FakeStudioFolder fake(Json{{"studios", {{{"id", "place-1"}, {"name", "Obby"}}}}});
  corvane::testing::set_env("STUDIO_MCP", platform::path_text(fake.executable()));
  const Json call = {{"jsonrpc", "2.0"},
                     {"id", "caller-7"},
                     {"method", "tools/call"},
                     {"params", {{"name", "execute_luau"}, {"arguments", {{"code", "print(\"h\xC3\xA9llo\")"}}}}}};
  const auto done = run_to_end(kInvoke, {"studio_rpc", to_json_text({{"request", call}, {"timeoutSecs", 20}})});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  auto answer = parse_json(done.out);
  ASSERT_TRUE(answer.has_value()) << done.out;
  EXPECT_EQ((*answer)["id"], "caller-7");
  EXPECT_EQ((*answer)["result"]["echo"]["arguments"]["code"], "print(\"h\xC3\xA9llo\")");
  EXPECT_NE(fake.received().find("\"execute_luau\""), std::string::npos);

  const auto listed = run_to_end(kInvoke, {"studio_list"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ((*parse_json(listed.out))["studios"], (Json{{{"id", "place-1"}, {"name", "Obby"}}}));
}

TEST(WindowsInvoke, ErrorsGoToStandardErrorWithExitCodeOne) {
  corvane::testing::FakeStudioFolder fake;
  corvane::testing::set_env("STUDIO_MCP", platform::path_text(fake.dir() / L"missing" / L"StudioMCP.exe"));
  const auto done = run_to_end(kInvoke, {"studio_list"});
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_EQ(done.out, "");
  EXPECT_EQ(done.err, "StudioMCP was not found at " + platform::path_text(fake.dir() / L"missing" / L"StudioMCP.exe") +
                          ". Is Roblox Studio installed?\r\n");  // a console program's text
  const auto refused = run_to_end(kInvoke, {"studio_rpc", R"({"request":{"method":"initialize"}})"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_FALSE(refused.err.empty());
}

TEST(WindowsInvoke, HardwareIdComesFromTheMachineGuid) {
  const auto first = run_to_end(kInvoke, {"device_hw_id"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const auto id = parse_json(first.out);
  ASSERT_TRUE(id.has_value() && id->is_string()) << first.out;
  EXPECT_EQ(id->get<std::string>().size(), 64u);
  EXPECT_EQ(run_to_end(kInvoke, {"device_hw_id"}).out, first.out);
}

}  // namespace
}  // namespace corvane::windows_test
