// The engine base's own rules, with a backend that records what the base asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/assets.hpp"
#include "shell/command_channel.hpp"
#include "shell/plugin_host.hpp"
#include "shell/window_engine.hpp"

namespace corvane::shell {
namespace {

class RecordingEngine final : public WindowEngine {
 public:
  RecordingEngine() : WindowEngine(app_config(), embedded_assets(), {}) {}
  std::vector<std::string> sent, opened;
  std::string start_page, script;
  bool window = false;

  bool connect_display(int&, char**&) override { return true; }
  void run_on_main_thread(Job job) override { job(); }
  int run_loop() override { return 0; }
  void quit() override {}
  bool has_window() const override { return window; }
  host::FitWindow& fit_window() override { std::abort(); }
  void unminimize() override {}
  void focus() override {}
  void start_dragging() override {}
  void toggle_maximize() override {}
  void set_theme(std::optional<bool>) override {}
  std::expected<void, Error> open_link(const std::string& url) override {
    opened.push_back(url);
    return {};
  }

  using WindowEngine::allow_navigation;
  using WindowEngine::on_document_committed;
  using WindowEngine::serve_request;

 protected:
  void create_window(const std::string& page, const std::string& init_script) override {
    start_page = page;
    script = init_script;
    window = true;
  }
  void send_event(const std::string& event, const std::string& payload_text) override {
    sent.push_back(event + " " + payload_text);
  }
};

TEST(WindowEngine, EventsReachThePageOnlyWhileItListensInTheCurrentDocument) {
  RecordingEngine engine;
  engine.add_listener("deep-link://new-url", 1);
  engine.deliver_event("deep-link://new-url", Json::array({"x"}));
  EXPECT_TRUE(engine.sent.empty()) << "no window yet";

  PluginHost plugins(grant_table(), nullptr);
  const CommandChannel channel(make_launch_key(), plugins, [](host::Invocation&) { return false; });
  engine.create(channel);
  EXPECT_EQ(engine.start_page, "corvane://localhost/");
  EXPECT_NE(engine.script.find(channel.launch_key()), std::string::npos);

  engine.deliver_event("deep-link://new-url", Json::array({"x"}));
  engine.deliver_event("other", nullptr);
  engine.add_listener("deep-link://new-url", 2);
  engine.remove_listener("deep-link://new-url", 1);
  engine.deliver_event("deep-link://new-url", "y");
  engine.remove_listener("deep-link://new-url", 2);
  engine.deliver_event("deep-link://new-url", "z");
  engine.add_listener("deep-link://new-url", 3);
  engine.on_document_committed();  // a reload: the new document listens to nothing yet
  engine.deliver_event("deep-link://new-url", "w");
  EXPECT_EQ(engine.sent, (std::vector<std::string>{"deep-link://new-url [\"x\"]", "deep-link://new-url \"y\""}));
}

TEST(WindowEngine, OnlyTheProgramsOwnPagesLoadAndFollowedAllowedLinksGoToTheSystem) {
  struct Case {
    std::string uri;
    bool new_window, followed, allowed;
    bool handed_over;
  };
  for (const Case& c : {
           Case{"corvane://localhost/", false, false, true, false},
           Case{"corvane://localhost/settings?x=1", false, true, true, false},
           Case{"corvane://localhost/", true, true, false, false},  // never a second window
           Case{"corvane://elsewhere/", false, true, false, false},
           Case{"https://example.com/", false, false, false, false},  // not the user's doing
           Case{"https://example.com/", false, true, false, true},
           Case{"https://example.com/", true, true, false, true},
           Case{"ssh://example.com/", false, true, false, false},
           Case{"file:///etc/passwd", false, true, false, false},
       }) {
    RecordingEngine engine;
    EXPECT_EQ(engine.allow_navigation(c.uri, c.new_window, c.followed), c.allowed) << c.uri;
    EXPECT_EQ(engine.opened, c.handed_over ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

TEST(WindowEngine, ServesOnlyItsOwnOrigin) {
  RecordingEngine engine;
  const auto page = engine.serve_request("corvane://localhost/", "/");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->mime, "text/html");
  EXPECT_TRUE(page->policy);
  EXPECT_FALSE(engine.serve_request("corvane://other/", "/"));
  EXPECT_FALSE(engine.serve_request("https://localhost/", "/"));
}

}  // namespace
}  // namespace corvane::shell
