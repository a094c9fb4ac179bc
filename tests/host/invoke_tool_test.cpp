// corvane-invoke end to end: a real process per command, with its own data folder and the
// fake StudioMCP named by STUDIO_MCP. Linux only: the data folder comes from XDG_DATA_HOME
// (tests/windows runs corvane-invoke.exe under wine).
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/app_identity.hpp"
#include "fake_studio.hpp"
#include "host_test_support.hpp"

// Each test launches the corvane-invoke executable, waits for it and judges it by its exit code,
// standard output and standard error. The fixture gives every test a fresh home folder and a fake
// StudioMCP, so one run can affect the next only through stored files, and the fake's records of
// starts and pids show what the tool launched. start_tool launches without waiting and finish
// reaps the process and reads its output. invoke joins the two for the plain case, while the
// concurrency and signal tests keep them apart to overlap runs or to interrupt one.
extern char** environ;

namespace corvane::host {
namespace {

namespace fs = std::filesystem;

// exit_code stays -1 when the tool could not be started, a value no finished run gives.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as empty text. Binary mode keeps the bytes exactly as they
// were written.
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
    // The fixed tag makes each call overwrite the output files of the call before. That works
    // because finish reads them before returning; runs that overlap need tags of their own.
    return finish(start_tool(args, "run", with_override));
  }

  // A process that has not been reaped yet. Hand it to finish or to waitpid once; a pid of -1
  // marks a failed start.
  struct Started {
    pid_t pid = -1;
    fs::path out_file, err_file;
  };

  // Starts the tool without waiting; `tag` names its output files.
  Started start_tool(const std::vector<std::string>& args, const std::string& tag, bool with_override = true) {
    // Inherited values of the two variables are dropped rather than appended to, because with a
    // name listed twice it is unclear which entry the tool would read.
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("STUDIO_MCP=")) env.emplace_back(text);
    }
    env.push_back("XDG_DATA_HOME=" + (home_.path() / "data").string());
    // Without this entry the tool has to find StudioMCP by other means, such as the path saved in
    // the data folder.
    if (with_override) env.push_back("STUDIO_MCP=" + studio_.executable().string());
    std::vector<std::string> argv{CORVANE_INVOKE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers borrow the strings' own buffers, so argv and env must stay alive and unchanged
    // until posix_spawn returns. The closing null ends the list, as the call requires.
    auto pointers = [](std::vector<std::string>& strings) {
      std::vector<char*> out;
      for (auto& s : strings) out.push_back(s.data());
      out.push_back(nullptr);
      return out;
    };
    auto argv_p = pointers(argv);
    auto env_p = pointers(env);
    Started started{-1, home_.path() / (tag + ".out"), home_.path() / (tag + ".err")};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With an empty standard input the tool cannot block on the terminal. Output goes to files
    // instead of pipes, so a run that nobody is reading yet cannot stall on a full pipe, which
    // matters when dozens are started before the first is collected.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, started.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn returns its error number instead of setting errno. The pid is unspecified after
    // a failure, so it is reset to the value finish recognises.
    if (posix_spawn(&started.pid, argv_p[0], &actions, nullptr, argv_p.data(), env_p.data()) != 0) {
      ADD_FAILURE() << "could not start " << argv[0];
      started.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return started;
  }

  ToolRun finish(const Started& started) {
    ToolRun run;
    if (started.pid < 0) return run;
    int status = 0;
    // A signal delivered to the test process can interrupt the wait, in which case the tool has
    // not been reaped and the wait must be repeated.
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is given as 128 plus its number, as shells do: SIGKILL, 9, becomes 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(started.out_file);
    run.err = slurp(started.err_file);
    return run;
  }

  // Expects a run that succeeded silently. Its checks do not stop the test, so output that does
  // not parse is replaced by a marker string, and the caller's own comparison then fails instead
  // of reading a missing value.
  Json json_of(const ToolRun& run) {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    auto value = parse_json(run.out);
    EXPECT_TRUE(value) << run.out;
    return value ? *value : Json("unparsable");
  }

  fs::path data_folder() const { return home_.path() / "data" / app_identifier; }

  testing::TempDir home_;
  corvane::testing::FakeStudioFolder studio_{Json{{"studios", {{{"id", "place-1"}, {"name", "Obby"}}}}}};
};

TEST_F(InvokeToolTest, StudioCommandsReachTheFakeStudioMcp) {
  const auto listed = json_of(invoke({"studio_list"}));
  EXPECT_EQ(listed["studios"], (Json{{{"id", "place-1"}, {"name", "Obby"}}})) << listed;

  const Json call = {
      {"jsonrpc", "2.0"},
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

  // This method is refused too, but its wording is left open: only the exit code and the presence
  // of a message are checked.
  const auto refused = invoke({"studio_rpc", R"({"request":{"method":"resources/list"}})"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_FALSE(refused.err.empty());

  // Command names are case-sensitive: the capital S alone makes this one unknown.
  const auto unknown = invoke({"Studio_list"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "Command Studio_list not found\n");

  // Exit code 2 marks a command line that cannot be used, with no command or with arguments that
  // are not JSON. A command that was understood but failed gives 1.
  EXPECT_EQ(invoke({}).exit_code, 2);
  EXPECT_EQ(invoke({"studio_list", "{not json"}).exit_code, 2);
}

// Arguments that once crashed the tool or echoed raw bytes: refused with a clear, printable
// error, and no StudioMCP is started.
TEST_F(InvokeToolTest, HostileArgumentsAreRefusedWithAPrintableError) {
  const std::string deep(60000, '[');
  struct Case {
    std::string arguments;
    std::string said;
  } cases[] = {
      {R"({"request":{"jsonrpc":"2.0","id":)" + deep + std::string(60000, ']') + R"(,"method":"tools/list"}})",
       "nested more than 128 levels deep"},
      {R"({"request":{"method":"tools/call","params":)" + deep + std::string(60000, ']') + "}}",
       "nested more than 128"},
      {"{\"request\":\"\x1B]0;owned\x07\"}", "U+001B"},
      {"{\"request\":\"\xFF\"}", "last read: '\"\\xff'"},
      {"\xEF\xBB\xBF{}", "byte-order mark"},
  };
  for (const auto& c : cases) {
    const auto run = invoke({"studio_rpc", c.arguments});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    for (const char ch : run.err) EXPECT_TRUE((ch >= 0x20 && ch < 0x7F) || ch == '\n') << run.err;
  }
  EXPECT_TRUE(studio_.starts().empty());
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
  fs::create_directories(data_folder() / "studio-mcp-path" / "inside");
  EXPECT_EQ(json_of(invoke({"studio_mcp_clear"}, false)), Json(nullptr));  // nothing it can clear
}

TEST_F(InvokeToolTest, StoredFilesOutliveTheProcess) {
  const std::string token = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";
  EXPECT_EQ(json_of(invoke({"cloud_session_load"})), Json(nullptr));
  EXPECT_EQ(json_of(invoke({"cloud_session_save", to_json_text({{"token", token}})})), Json(nullptr));
  EXPECT_EQ(json_of(invoke({"cloud_session_load"})), token);
  struct stat info {};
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

// Many programs at once on one data folder, whatever it holds at first: every save and every
// clear succeeds (a clear never takes away a temporary that a save is about to rename), and
// every device_id caller gets the one id that ends up stored, also when the stored one was
// damaged and each caller replaces it.
TEST_F(InvokeToolTest, ConcurrentProgramsAllSucceedAndAgreeOnOneDeviceId) {
  constexpr int kPrograms = 50;
  const std::optional<std::string> first_ids[] = {std::nullopt, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "garbage\n"};
  for (int round = 0; round < 9; ++round) {
    const auto& first_id = first_ids[static_cast<std::size_t>(round) % std::size(first_ids)];
    fs::remove_all(data_folder());
    if (first_id) {
      fs::create_directories(data_folder());
      std::ofstream(data_folder() / "device-id") << *first_id;
    }
    std::vector<Started> stores, ids;
    for (int i = 0; i < kPrograms; ++i) {
      const std::string tag = std::to_string(i);
      if (i % 2 == 0) {
        std::string token = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-" + std::to_string(10 + i);
        stores.push_back(start_tool({"cloud_session_save", to_json_text({{"token", token}})}, "save" + tag));
      } else {
        stores.push_back(start_tool({"cloud_session_clear"}, "clear" + tag));
      }
      char id[37];
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, round);
      ids.push_back(start_tool({"device_id", to_json_text({{"fresh", id}})}, "id" + tag));
    }
    int failed = 0;
    for (const auto& started : stores) {
      const auto run = finish(started);
      if (run.exit_code != 0) ++failed;
      EXPECT_EQ(run.exit_code, 0) << "round " << round << ": " << run.err;
    }
    EXPECT_EQ(failed, 0) << "round " << round;
    std::set<std::string> answered;
    for (const auto& started : ids) answered.insert(json_of(finish(started)).dump());
    EXPECT_EQ(answered.size(), 1u) << "round " << round;
    EXPECT_EQ(answered.size() == 1 ? *answered.begin() : "", "\"" + slurp(data_folder() / "device-id") + "\"")
        << "round " << round;
    for (const auto& entry : fs::directory_iterator(data_folder()))
      EXPECT_FALSE(entry.path().native().ends_with(".tmp")) << entry.path();
  }
}

// Reads the state letter from the process's stat line, such as "123 (name) S 1". The name may
// itself hold spaces or parentheses, so the search starts from the last one, and the state is two
// characters after it. A zombie counts as gone: it no longer runs, and whoever inherited it may
// not have reaped it yet.
bool process_gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  const char state = close + 2 < line.size() ? line[close + 2] : 'X';
  return state == 'Z' || state == 'X';
}

using corvane::testing::eventually;

// The tool ended in the middle of a call, as a terminal, a session manager or a crash would
// end it: StudioMCP does not outlive it, and neither does a descendant that left its group and
// session. Ended by a request, the tool itself ends by that signal.
TEST_F(InvokeToolTest, StudioMcpEndsWithTheToolHoweverTheToolEnds) {
  studio_.set_scenario(Json::parse(R"({"rules": [
      {"tool": "hang", "steps": [{"detached_grandchild": "detached.pid"}, {"delay_ms": 60000}]}]})"));
  const Json request = {
      {"request", {{"method", "tools/call"}, {"params", {{"name", "hang"}, {"arguments", Json::object()}}}}},
      {"timeoutSecs", 60}};
  // SIGQUIT's default action writes a core; none is wanted from a test.
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  core.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
  int round = 0;
  for (const int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGKILL}) {
    ++round;
    const auto started = start_tool({"studio_rpc", to_json_text(request)}, "signal" + std::to_string(round));
    ASSERT_TRUE(eventually([&] { return studio_.numbers("detached.pid").size() == static_cast<std::size_t>(round); }))
        << sig;
    const int studio_mcp = studio_.starts().back();
    const int detached = studio_.numbers("detached.pid").back();
    ASSERT_FALSE(process_gone(studio_mcp));
    ASSERT_EQ(::kill(started.pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(started.pid, &status, 0), started.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": status " << status;
    EXPECT_TRUE(eventually([&] { return process_gone(studio_mcp); })) << sig;
    if (sig != SIGKILL) {
      EXPECT_TRUE(eventually([&] { return process_gone(detached); })) << sig;
    } else {
      ::kill(detached, SIGKILL);  // a crash ends only the direct child
    }
  }
}

// Either 64 lower-case hexadecimal digits or null is accepted, depending on the machine, but both
// runs must agree.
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
#endif
