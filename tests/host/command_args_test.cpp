// The argument rules of the nine commands, driven through the dispatcher with raw JSON.
#include <gtest/gtest.h>

#include <vector>

#include "common/app_identity.hpp"
#include "common/mutex.hpp"
#include "host/command_args.hpp"
#include "host/identity_files.hpp"
#include "host_test_support.hpp"

namespace corvane::host {
namespace {

using testing::run;
using testing::start;

// What the Studio steps were handed, in call order.
struct Seen {
  Mutex lock{LockRank::innermost};
  std::vector<Json> calls CORVANE_GUARDED_BY(lock);
  void add(Json value) {
    const MutexLock guard(lock);
    calls.push_back(std::move(value));
  }
  Json last() {
    const MutexLock guard(lock);
    return calls.empty() ? Json("nothing") : calls.back();
  }
  std::size_t count() {
    const MutexLock guard(lock);
    return calls.size();
  }
};

class CommandArgsTest : public ::testing::Test {
 protected:
  CommandArgsTest() : dispatcher_(runtime_, context(data_.path() / app_identifier)) {}

  CommandContext context(std::optional<std::filesystem::path> folder) {
    CommandContext c;
    c.app.folder = std::move(folder);
    c.studio.configure = [this](const std::string& input, const std::filesystem::path& file) {
      seen_.add({{"input", input}, {"file", file.string()}});
      return std::expected<Json, Error>(Json{{"saved", input}, {"resolved", input}});
    };
    c.studio.clear = [this](const std::filesystem::path& file) {
      seen_.add({{"file", file.string()}});
      return std::expected<void, Error>();
    };
    c.studio.list = [this](bool reset) {
      seen_.add({{"reset", reset}});
      return std::expected<Json, Error>(Json{{"studios", Json::array()}});
    };
    c.studio.rpc = [this](const Json& request, std::optional<std::uint64_t> timeout) {
      seen_.add({{"request", request}, {"timeout", timeout ? Json(*timeout) : Json("none")}});
      return std::expected<Json, Error>(Json{{"id", 1}, {"result", Json::object()}});
    };
    c.device_hw_id = [] { return std::optional<std::string>(); };
    return c;
  }

  testing::TempDir data_;
  Seen seen_;
  Runtime runtime_;
  Dispatcher dispatcher_;
};

std::string args_error(const std::string& key, const std::string& command, const std::string& message) {
  return "invalid args `" + key + "` for command `" + command + "`: " + message;
}

std::string missing(const std::string& key, const std::string& command) {
  return args_error(key, command, "command " + command + " missing required key " + key);
}

TEST_F(CommandArgsTest, StudioRpcTimeoutMustBeANonNegativeJsonInteger) {
  const std::string expects = ", expected a non-negative integer";
  struct Case {
    std::string timeout;
    std::optional<std::string> error;  // none: accepted, and the step gets `handed`
    Json handed;
  };
  const Case cases[] = {
      {"5", {}, 5},
      {"0", {}, 0},
      {"-0", {}, 0},
      {"18446744073709551615", {}, Json(std::uint64_t{18446744073709551615u})},
      {"null", {}, "none"},
      {"5.0", "invalid type: floating point `5.0`" + expects, {}},
      {"1e0", "invalid type: floating point `1.0`" + expects, {}},
      {"-1", "invalid value: integer `-1`" + expects, {}},
      {"\"5\"", "invalid type: string \"5\"" + expects, {}},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e+19`" + expects, {}},
      {"true", "invalid type: boolean `true`" + expects, {}},
      {"[5]", "invalid type: sequence" + expects, {}},
      {"{}", "invalid type: map" + expects, {}},
  };
  for (const auto& c : cases) {
    const auto before = seen_.count();
    const auto reply =
        run(dispatcher_, "studio_rpc", R"({"request":{"method":"tools/list"},"timeoutSecs":)" + c.timeout + "}");
    if (c.error) {
      ASSERT_FALSE(reply) << c.timeout;
      EXPECT_EQ(reply.error(), args_error("timeoutSecs", "studio_rpc", *c.error));
      EXPECT_EQ(seen_.count(), before) << "the step must not run for " << c.timeout;
    } else {
      ASSERT_TRUE(reply) << c.timeout << ": " << reply.error();
      EXPECT_EQ(seen_.last()["timeout"], c.handed) << c.timeout;
    }
  }
  ASSERT_TRUE(run(dispatcher_, "studio_rpc", R"({"request":1})"));
  EXPECT_EQ(seen_.last()["timeout"], "none");
}

TEST_F(CommandArgsTest, StudioRpcRequestIsAnyValueButMustBePresent) {
  ASSERT_TRUE(run(dispatcher_, "studio_rpc", R"({"request":null})"));
  EXPECT_TRUE(seen_.last()["request"].is_null());
  const Json request = {{"jsonrpc", "2.0"}, {"id", "page-7"}, {"method", "tools/call"}, {"params", {{"x", 1.5}}}};
  ASSERT_TRUE(run(dispatcher_, "studio_rpc", to_json_text({{"request", request}, {"extra", true}})));
  EXPECT_EQ(seen_.last()["request"], request);

  EXPECT_EQ(run(dispatcher_, "studio_rpc", "{}").error(), missing("request", "studio_rpc"));
  // The first failing parameter wins: request is read before timeoutSecs.
  EXPECT_EQ(run(dispatcher_, "studio_rpc", R"({"timeoutSecs":"5"})").error(), missing("request", "studio_rpc"));
}

TEST_F(CommandArgsTest, StudioListResetIsAnOptionalBoolean) {
  const std::pair<std::string, bool> accepted[] = {
      {"{}", false}, {R"({"reset":null})", false}, {R"({"reset":false})", false}, {R"({"reset":true})", true}};
  for (const auto& [arguments, reset] : accepted) {
    ASSERT_TRUE(run(dispatcher_, "studio_list", arguments)) << arguments;
    EXPECT_EQ(seen_.last()["reset"], reset) << arguments;
  }
  EXPECT_EQ(run(dispatcher_, "studio_list", R"({"reset":"true"})").error(),
            args_error("reset", "studio_list", "invalid type: string \"true\", expected a boolean"));
  EXPECT_EQ(run(dispatcher_, "studio_list", R"({"reset":1})").error(),
            args_error("reset", "studio_list", "invalid type: integer `1`, expected a boolean"));
}

TEST_F(CommandArgsTest, NonObjectArgumentsCountAsMissingOrNotGiven) {
  for (const std::string_view arguments : {"null", "[]", "[true]", "\"reset\"", "7"}) {
    ASSERT_TRUE(run(dispatcher_, "studio_list", arguments)) << arguments;
    EXPECT_EQ(seen_.last()["reset"], false);
    EXPECT_EQ(run(dispatcher_, "studio_rpc", arguments).error(), missing("request", "studio_rpc"));
    EXPECT_EQ(run(dispatcher_, "studio_mcp_configure", arguments).error(), missing("input", "studio_mcp_configure"));
    EXPECT_EQ(run(dispatcher_, "device_id", arguments).error(), missing("fresh", "device_id"));
    EXPECT_EQ(run(dispatcher_, "cloud_session_save", arguments).error(), missing("token", "cloud_session_save"));
    // Commands without parameters do not look at their arguments at all.
    EXPECT_EQ(*run(dispatcher_, "cloud_session_load", arguments), Json(nullptr));
    EXPECT_EQ(*run(dispatcher_, "device_hw_id", arguments), Json(nullptr));
  }
}

TEST_F(CommandArgsTest, RequiredStringsRejectNullAndOtherTypes) {
  const std::string stored = "0123abcd-0000-4000-8000-0123456789ab";
  ASSERT_TRUE(run(dispatcher_, "device_id", to_json_text({{"fresh", stored}})));
  // A valid stored id does not excuse a missing or mistyped `fresh`.
  EXPECT_EQ(run(dispatcher_, "device_id", "{}").error(), missing("fresh", "device_id"));
  EXPECT_EQ(run(dispatcher_, "device_id", R"({"fresh":null})").error(),
            args_error("fresh", "device_id", "invalid type: null, expected a string"));
  EXPECT_EQ(run(dispatcher_, "cloud_session_save", R"({"token":43})").error(),
            args_error("token", "cloud_session_save", "invalid type: integer `43`, expected a string"));
  EXPECT_EQ(run(dispatcher_, "studio_mcp_configure", R"({"input":["a"]})").error(),
            args_error("input", "studio_mcp_configure", "invalid type: sequence, expected a string"));
  EXPECT_EQ(seen_.count(), 0u);
}

TEST_F(CommandArgsTest, ConfigureGetsTheInputUntrimmedAndTheSavedPathFile) {
  const auto file = (data_.path() / app_identifier / "studio-mcp-path").string();
  const auto reply = run(dispatcher_, "studio_mcp_configure", R"({"input":"  C:\\Studio\\mcp.bat \n"})");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(seen_.last(), (Json{{"input", "  C:\\Studio\\mcp.bat \n"}, {"file", file}}));
  EXPECT_EQ(*reply, (Json{{"saved", "  C:\\Studio\\mcp.bat \n"}, {"resolved", "  C:\\Studio\\mcp.bat \n"}}));

  ASSERT_TRUE(run(dispatcher_, "studio_mcp_clear"));
  EXPECT_EQ(seen_.last(), (Json{{"file", file}}));
}

TEST_F(CommandArgsTest, WithoutADataFolderTheStudioPathCommandsRejectBeforeTheirStep) {
  Dispatcher homeless(runtime_, context(std::nullopt));
  EXPECT_EQ(run(homeless, "studio_mcp_clear").error(), "The app data folder is unavailable");
  EXPECT_EQ(run(homeless, "studio_mcp_configure", R"({"input":"x"})").error(), "The app data folder is unavailable");
  // Arguments are read first.
  EXPECT_EQ(run(homeless, "studio_mcp_configure", "{}").error(), missing("input", "studio_mcp_configure"));
  EXPECT_EQ(seen_.count(), 0u);
  // The other Studio commands need no data folder.
  EXPECT_TRUE(run(homeless, "studio_list"));
  EXPECT_TRUE(run(homeless, "studio_rpc", R"({"request":{}})"));
}

TEST_F(CommandArgsTest, OnlyTheNineExactNamesAreTaken) {
  for (const std::string_view name :
       {"Studio_rpc", "studio-rpc", "studio_rpc ", " device_id", "DEVICE_ID", "studio", "plugin:opener|open_url", ""}) {
    bool answered = false;
    Invocation invocation{std::string(name), Json::object(), Responder([&](Reply) { answered = true; })};
    EXPECT_FALSE(dispatcher_.dispatch(invocation)) << name;
    EXPECT_FALSE(answered) << "a declined call is left to the shell: " << name;
    invocation.responder.reject(command_not_found_text(invocation.command));
    EXPECT_TRUE(answered);
  }
  EXPECT_EQ(command_not_found_text("studio-rpc"), "Command studio-rpc not found");
  for (const std::string_view name :
       {"device_id", "device_hw_id", "cloud_session_save", "cloud_session_load", "cloud_session_clear",
        "studio_mcp_configure", "studio_mcp_clear", "studio_list", "studio_rpc"}) {
    auto call = start(dispatcher_, name);
    ASSERT_TRUE(call) << name;
    call->get();  // every recognised command answers, even with bad arguments
  }
}

// The plugins' identifiers: a required non-negative integer, with the reader's own texts.
TEST(CommandArgsReader, RequiredUnsignedTakesOnlyAPresentNonNegativeInteger) {
  const std::string prefix = "invalid args `eventId` for command `plugin:event|unlisten`: ";
  struct Case {
    const char* arguments;
    std::optional<std::uint64_t> value;
    std::string error;
  } cases[] = {
      {R"({"eventId": 7})", 7, ""},
      {R"({"eventId": -0})", 0, ""},
      {R"({})", std::nullopt, prefix + "command plugin:event|unlisten missing required key eventId"},
      {R"([7])", std::nullopt, prefix + "command plugin:event|unlisten missing required key eventId"},
      {R"({"eventId": null})", std::nullopt, prefix + "invalid type: null, expected a non-negative integer"},
      {R"({"eventId": "7"})", std::nullopt, prefix + "invalid type: string \"7\", expected a non-negative integer"},
      {R"({"eventId": 7.0})", std::nullopt,
       prefix + "invalid type: floating point `7.0`, expected a non-negative integer"},
      {R"({"eventId": -1})", std::nullopt, prefix + "invalid value: integer `-1`, expected a non-negative integer"},
  };
  for (const auto& c : cases) {
    const Json arguments = Json::parse(c.arguments);
    const auto read = CommandArgs("plugin:event|unlisten", arguments).required_unsigned("eventId");
    if (c.value) {
      ASSERT_TRUE(read) << c.arguments << ": " << read.error();
      EXPECT_EQ(*read, *c.value);
    } else {
      ASSERT_FALSE(read) << c.arguments;
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace corvane::host
