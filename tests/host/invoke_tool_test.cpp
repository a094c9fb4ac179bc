// corvane-invoke end to end: a real process per command, with its own data folder and the
// fake StudioMCP named by STUDIO_MCP.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "fake_studio.hpp"
#include "host_test_support.hpp"

extern char** environ;

namespace corvane::host {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class InvokeToolTest : public ::testing::Test {
 protected:
  // Runs the tool with the inherited environment, except for the data folder and STUDIO_MCP.
  ToolRun invoke(const std::vector<std::string>& args, bool with_override = true) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("STUDIO_MCP=")) env.emplace_back(text);
    }
    env.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
    if (with_override) env.push_back("STUDIO_MCP=" + studio_.executable().string());
    std::vector<std::string> argv{CORVANE_INVOKE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> out;
      for (auto& s : strings) out.push_back(s.data());
      out.push_back(nullptr);
      return out;
    };
    auto argv_p = pointers(argv);
    auto env_p = pointers(env);
    const auto out_file = home_.path() / "out.txt";
    const auto err_file = home_.path() / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv_p[0], &actions, nullptr, argv_p.data(), env_p.data());
    posix_spawn_file_actions_destroy(&actions);
    ToolRun run;
    if (spawned != 0) {
      ADD_FAILURE() << "could not start " << argv[0];
      return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(out_file);
    run.err = slurp(err_file);
    return run;
  }

  Json json_of(const ToolRun& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    auto value = parse_json(run.out);
    EXPECT_TRUE(value) << run.out;
    return value ? *value : Json("unparsable");
  }

  fs::path data_folder() const { return home_.path() / "data" / kAppIdentifier; }

  testing::TempDir home_;
  corvane::testing::FakeStudioFolder studio_{Json{{"studios", {{{"id", "place-1"}, {"name", "Obby"}}}}}};
};

TEST_F(InvokeToolTest, StudioCommandsReachTheFakeStudioMcp) {
  const auto listed = json_of(invoke({"studio_list"}));
  EXPECT_EQ(listed["studios"], (Json{{{"id", "place-1"}, {"name", "Obby"}}})) << listed;

  const Json call = {{"jsonrpc", "2.0"},
                     {"id", "page-42"},
                     {"method", "tools/call"},
                     {"params", {{"name", "run_code"}, {"arguments", {{"studio_id", "place-1"}, {"code", "print(1)"}}}}}};
  const auto answer = json_of(invoke({"studio_rpc", to_json_text({{"request", call}, {"timeoutSecs", 30}})}));
  EXPECT_EQ(answer["id"], "page-42");  // the caller's id is put back
  EXPECT_EQ(answer["result"]["echo"], call["params"]) << answer;
  EXPECT_EQ(studio_.starts().size(), 2u);  // one StudioMCP per run of the tool
}

TEST_F(InvokeToolTest, ErrorsGoToStandardErrorWithExitCodeOne) {
  const auto bad_timeout = invoke({"studio_rpc", R"({"request":{"method":"tools/list"},"timeoutSecs":-1})"});
  EXPECT_EQ(bad_timeout.exit_code, 1);
  EXPECT_EQ(bad_timeout.out, "");
  EXPECT_EQ(bad_timeout.err,
            "invalid args `timeoutSecs` for command `studio_rpc`: invalid value: integer `-1`, expected a "
            "non-negative integer\n");
  EXPECT_TRUE(studio_.starts().empty()) << "no StudioMCP for a call that fails its arguments";

  const auto refused = invoke({"studio_rpc", R"({"request":{"method":"resources/list"}})"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_FALSE(refused.err.empty());

  const auto unknown = invoke({"Studio_list"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "Command Studio_list not found\n");

  EXPECT_EQ(invoke({}).exit_code, 2);
  EXPECT_EQ(invoke({"studio_list", "{not json"}).exit_code, 2);
}

TEST_F(InvokeToolTest, ASavedStudioMcpPathIsFoundByTheNextRun) {
  const auto program = studio_.executable().string();
  const auto saved = json_of(invoke({"studio_mcp_configure", to_json_text({{"input", "  " + program + "\n"}})}, false));
  EXPECT_EQ(saved, (Json{{"saved", program}, {"resolved", program}}));
  EXPECT_EQ(slurp(data_folder() / "studio-mcp-path"), program);

  const auto listed = json_of(invoke({"studio_list"}, false));  // no STUDIO_MCP: the saved path
  EXPECT_EQ(listed["studios"].size(), 1u) << listed;
  EXPECT_EQ(studio_.starts().size(), 1u);

  EXPECT_EQ(json_of(invoke({"studio_mcp_clear"}, false)), Json(nullptr));
  EXPECT_FALSE(fs::exists(data_folder() / "studio-mcp-path"));
  EXPECT_EQ(json_of(invoke({"studio_mcp_clear"}, false)), Json(nullptr));  // nothing left to clear
}

TEST_F(InvokeToolTest, StoredFilesOutliveTheProcess) {
  const std::string token = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";
  EXPECT_EQ(json_of(invoke({"cloud_session_load"})), Json(nullptr));
  EXPECT_EQ(json_of(invoke({"cloud_session_save", to_json_text({{"token", token}})})), Json(nullptr));
  EXPECT_EQ(json_of(invoke({"cloud_session_load"})), token);
  struct stat info{};
  ASSERT_EQ(::stat((data_folder() / "cloud-session").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0600u);
  ASSERT_EQ(::stat(data_folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777u, 0700u);
  EXPECT_EQ(json_of(invoke({"cloud_session_clear"})), Json(nullptr));
  EXPECT_EQ(json_of(invoke({"cloud_session_load"})), Json(nullptr));

  const std::string id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  EXPECT_EQ(json_of(invoke({"device_id", to_json_text({{"fresh", id}})})), id);
  EXPECT_EQ(json_of(invoke({"device_id", R"({"fresh":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"})"})), id);
}

TEST_F(InvokeToolTest, HardwareIdIsStableAcrossRuns) {
  const auto first = json_of(invoke({"device_hw_id"}));
  const auto second = json_of(invoke({"device_hw_id"}));
  EXPECT_EQ(first, second);
  if (first.is_string()) {
    const auto text = first.get<std::string>();
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  } else {
    EXPECT_TRUE(first.is_null()) << first;  // a machine without a usable id
  }
}

}  // namespace
}  // namespace corvane::host
