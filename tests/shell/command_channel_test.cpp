#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/command_channel.hpp"
#include "shell/plugin_host.hpp"

namespace corvane::shell {
namespace {

// A channel with one plugin command and a host side that takes "device_id" only.
struct ChannelFixture {
  std::vector<std::string> host_calls;
  PluginHost plugins{grant_table(), nullptr};
  CommandChannel channel{"k3y", plugins, [this](host::Invocation& inv) {
                           if (inv.command != "device_id") return false;
                           host_calls.push_back(to_json_text(inv.arguments));
                           inv.responder.resolve("an-id");
                           return true;
                         }};
  ChannelFixture() {
    plugins.add_command("app", "version", [](host::Invocation inv) { inv.responder.resolve("0.1.26"); });
    plugins.add_command("process", "exit", [](host::Invocation inv) { inv.responder.resolve("ran"); });
  }

  Json send(const std::string& message, std::string_view page = "corvane://localhost/index.html",
            std::string_view window = "main") {
    std::optional<std::string> reply;
    channel.receive(message, window, page, [&](std::string text) { reply = std::move(text); });
    EXPECT_TRUE(reply) << "no reply to " << message;
    return reply ? *parse_json(*reply) : Json();
  }
};

std::string message(const std::string& cmd, const std::string& key = "k3y", const Json& args = Json::object()) {
  return to_json_text(Json{{"cmd", cmd}, {"args", args}, {"key", key}});
}

TEST(CommandChannel, RoutesPluginAndHostCommands) {
  ChannelFixture f;
  EXPECT_EQ(f.send(message("plugin:app|version")), (Json{{"ok", "0.1.26"}}));
  EXPECT_EQ(f.send(message("device_id", "k3y", {{"fresh", "x"}})), (Json{{"ok", "an-id"}}));
  EXPECT_EQ(f.host_calls, std::vector<std::string>{R"({"fresh":"x"})"});
}

TEST(CommandChannel, RefusesWhatTheTableDoesNotGrantEvenWithAHandler) {
  ChannelFixture f;
  const Json reply = f.send(message("plugin:process|exit"));
  ASSERT_TRUE(reply.contains("error"));
  EXPECT_NE(reply["error"].get<std::string>().find("not allowed"), std::string::npos);
}

TEST(CommandChannel, UnknownNamesAreNotFound) {
  ChannelFixture f;
  EXPECT_EQ(f.send(message("Device_id")), (Json{{"error", "Command Device_id not found"}}));
  EXPECT_EQ(f.send(message("plugin:menu|append")), (Json{{"error", "Command plugin:menu|append not found"}}));
}

TEST(CommandChannel, EveryCommandNeedsTheKeyTheOwnOriginAndWindowMain) {
  ChannelFixture f;
  struct Case {
    std::string message;
    std::string page;
    std::string window;
  };
  for (const std::string cmd : {"device_id", "plugin:app|version"}) {
    for (const Case& c :
         {Case{message(cmd, "wrong"), "corvane://localhost/", "main"},
          Case{message(cmd, ""), "corvane://localhost/", "main"},
          Case{to_json_text(Json{{"cmd", cmd}}), "corvane://localhost/", "main"},
          Case{to_json_text(Json{{"cmd", cmd}, {"key", 7}}), "corvane://localhost/", "main"},
          Case{message(cmd), "https://evil.example/", "main"}, Case{message(cmd), "corvane://localhost.evil/", "main"},
          Case{message(cmd), "about:blank", "main"}, Case{message(cmd), "corvane://localhost/", "other"}}) {
      const Json reply = f.send(c.message, c.page, c.window);
      EXPECT_TRUE(reply.contains("error")) << c.message << " from " << c.page;
    }
  }
  EXPECT_TRUE(f.host_calls.empty());
}

TEST(CommandChannel, MalformedMessagesAreAnswered) {
  ChannelFixture f;
  for (const std::string text : {"", "not json", "[]", R"({"cmd":1,"key":"k3y"})", R"({"key":"k3y"})"}) {
    EXPECT_TRUE(f.send(text).contains("error")) << text;
  }
  // Arguments nested far too deeply are refused before anything is built from them.
  const std::string deep =
      R"({"cmd":"device_id","key":"k3y","args":{"fresh":)" + std::string(60000, '[') + std::string(60000, ']') + "}}";
  EXPECT_TRUE(f.send(deep).contains("error"));
  EXPECT_TRUE(f.host_calls.empty());
}

TEST(CommandChannel, AnswerLaterFromAnotherThread) {
  PluginHost plugins{grant_table(), nullptr};
  std::optional<host::Invocation> parked;
  plugins.add_command("app", "version", [&](host::Invocation inv) { parked.emplace(std::move(inv)); });
  CommandChannel channel{"k", plugins, nullptr};
  std::optional<std::string> reply;
  channel.receive(message("plugin:app|version", "k"), "main", "corvane://localhost/",
                  [&](std::string t) { reply = std::move(t); });
  EXPECT_FALSE(reply);
  std::thread([&] { parked->responder.reject("late"); }).join();
  EXPECT_EQ(reply, R"({"error":"late"})");
}

TEST(UrlOrigin, SchemeAndAuthority) {
  struct Case {
    const char* url;
    const char* origin;
  };
  for (const Case& c :
       {Case{"corvane://localhost/index.html", "corvane://localhost"},
        Case{"CORVANE://LocalHost", "corvane://localhost"}, Case{"corvane://localhost?x", "corvane://localhost"},
        Case{"https://a.b:8443/x", "https://a.b:8443"}, Case{"corvane://user@localhost/", ""}, Case{"about:blank", ""},
        Case{"corvane:///index.html", ""}, Case{"", ""},
        // What slicing the text by hand would misread.
        Case{"corvane://localhost:8080x/", ""}, Case{"corvane://local host/", ""},
        Case{"corvane://[::1]:9/", "corvane://[::1]:9"}, Case{"corvane://:@localhost/", ""},
        Case{"corvane:/\\localhost/", ""}, Case{"corvane\x01://localhost/", ""}}) {
    EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
  }
}

TEST(LaunchKey, FreshAndLongEachTime) {
  const std::string a = make_launch_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, make_launch_key());
}

}  // namespace
}  // namespace corvane::shell
