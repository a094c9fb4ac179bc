// The main road in the real program, as a new user goes it, under Xvfb and openbox through
// WebKitWebDriver: sign-in through the system's browser and the robloxdev: callback, the Studio
// place found through StudioMCP, a message that binds the conversation, a cloud agent's Studio
// call relayed to StudioMCP and answered, a streamed reply with a question answered in its card,
// StudioMCP dying mid-call, the service down for 20 s, and a restart that restores it all.
//
// The program is a build whose cloud origin is the fake cloud on a fixed loopback port; the
// test runs in a network namespace of its own (when the system gives one), so that port is free.
// The steps follow each other in one run; once one fails, the later ones are skipped.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <glib.h>

#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>

#include "desktop_session.hpp"
#include "fake_studio.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

constexpr int kCloudPort = CORVANE_CLOUD_PORT;
const std::string kCloudOrigin = "http://127.0.0.1:" + std::to_string(kCloudPort);
const std::string kPlaceId = "harbour-obby";
const std::string kFirstMessage = "Build a harbour obby with three piers";

// Helpers the page scripts share: visible elements by their accessible name or text.
constexpr const char* kPagePrelude = R"JS(
const shown = (e) => !!(e && (e.offsetWidth || e.offsetHeight || e.getClientRects().length));
const nameOf = (e) => (e.getAttribute('aria-label') || e.textContent || '').trim();
const named = (selector, name, root = document) =>
  [...root.querySelectorAll(selector)].find((e) => shown(e) && nameOf(e) === name) || null;
const pageText = () => document.body ? document.body.innerText : '';
)JS";

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class Road : public ::testing::Test {
 protected:
  static inline std::filesystem::path dir;
  static inline std::map<std::string, std::string> env;
  static inline testing::XDesktop desktop;
  static inline testing::WebDriver driver;
  static inline testing::OwnedChild cloud;
  static inline std::unique_ptr<testing::FakeStudioFolder> studio;
  static inline std::filesystem::path browser_log;
  static inline std::string broken;  // the step that could not go on; the later ones are skipped
  static inline std::string setup_error;

  // What the steps learn and later steps use.
  static inline bool saw_looking_for_studio = false;
  static inline pid_t program_pid = -1;
  static inline std::string session_id;
  static inline std::string device_id;

  static void SetUpTestSuite() {
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-road-XXXXXX").string();
    dir = mkdtemp(templ.data());
    for (const char* sub : {"run", "home", "data", "config", "cache"}) std::filesystem::create_directories(dir / sub);
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(CORVANE_ROAD_SCREENSHOTS);

    if (!testing::loopback_port_free(kCloudPort)) {
      setup_error = "port " + std::to_string(kCloudPort) + " of the built-in cloud origin is taken";
      return;
    }
    cloud.pid = testing::spawn_program({CORVANE_NODE, CORVANE_FAKE_CLOUD, "--port", std::to_string(kCloudPort),
                                        "--allow-origin", "corvane://localhost"},
                                       testing::environment_with({}), -1, true, (dir / "fake-cloud.stderr").c_str());
    if (!wait_until([] { return testing::http_exchange("GET", kCloudOrigin + "/__control/state").status == 200; },
                    20s)) {
      setup_error = "the fake cloud did not start: " + testing::read_bytes(dir / "fake-cloud.stderr");
      return;
    }

    // StudioMCP lists one place, answers the login check as the signed-in user, takes a moment
    // to start (so the window shows it looking) and to run code (so the thread shows it working),
    // and never ends a "hang" call. It stays after its input ends: only the program ends it.
    studio = std::make_unique<testing::FakeStudioFolder>(Json{
        {"studios", Json::array({{{"id", kPlaceId}, {"name", "Harbour Obby (placeId: 12345)"}}})},
        {"linger_after_eof", true},
        {"at_start", Json::array({{{"delay_ms", 1500}}})},
        {"rules", Json::array({
                      {{"tool", "execute_luau"}, {"steps", Json::array({{{"notice", "9000000\troad_builder"}}})}},
                      {{"tool", "run_code"}, {"steps", Json::array({{{"delay_ms", 4000}}, {{"echo", true}}})}},
                      {{"tool", "hang"}, {"steps", Json::array({{{"delay_ms", 600000}}, {{"echo", true}}})}},
                  })},
    });

    env = {{"HOME", (dir / "home").string()},
           {"XDG_RUNTIME_DIR", (dir / "run").string()},
           {"XDG_DATA_HOME", (dir / "data").string()},
           {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"XDG_CACHE_HOME", (dir / "cache").string()},
           {"STUDIO_MCP", studio->executable().string()}};
    install_browser();
    const auto display = desktop.start(env);
    if (!display) {
      setup_error = "Xvfb did not start";
      return;
    }
    env["DISPLAY"] = *display;
    if (!driver.start(env)) setup_error = "WebKitWebDriver did not start";
  }

  // The system's browser, as the desktop finds it: a .desktop entry in the user's data folder,
  // the default for http and https in the user's mimeapps.list, running play-browser.mjs.
  static void install_browser() {
    browser_log = dir / "browser.log";
    const std::filesystem::path script = dir / "browser";
    write_text(script, std::string("#!/bin/sh\nexec '") + CORVANE_NODE + "' '" + CORVANE_PLAY_BROWSER + "' '" +
                           kCloudOrigin + "' '" + CORVANE_PROGRAM + "' '" + browser_log.string() + "' \"$1\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "data" / "applications");
    write_text(dir / "data" / "applications" / "corvane-road-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Road browser\nExec=" + script.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    write_text(dir / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=corvane-road-browser.desktop\n"
               "x-scheme-handler/https=corvane-road-browser.desktop\n");
  }

  static void TearDownTestSuite() {
    driver.stop();
    for (pid_t pid : testing::program_processes(CORVANE_PROGRAM, dir / "run")) kill(pid, SIGTERM);
    if (studio) {
      for (int pid : studio->starts())
        if (testing::is_running(pid)) kill(pid, SIGKILL);  // left over only when a step failed
    }
    desktop.stop();
    cloud.stop();
    testing::end_processes_in(dir / "run");
    studio.reset();
    if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
      std::cerr << "road: the fake cloud's and the browser's logs are kept in " << dir << "\n";
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  void SetUp() override {
    if (!setup_error.empty()) FAIL() << setup_error;
    if (!broken.empty()) GTEST_SKIP() << "the road broke at " << broken;
  }
  void TearDown() override {
    if (HasFatalFailure() && broken.empty()) broken = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // ---- the page -----------------------------------------------------------------------------

  static Json run(const std::string& script) { return driver.run(kPagePrelude + script); }

  static bool page_holds(const std::string& condition, std::chrono::milliseconds limit = 20s) {
    return wait_until([&] { return run("return !!(" + condition + ");") == true; }, limit);
  }
  static bool page_shows(const std::string& text, std::chrono::milliseconds limit = 20s) {
    return page_holds("pageText().includes(" + to_json_text(text) + ")", limit);
  }
  static std::string page_text() {
    const Json text = run("return pageText();");
    return text.is_string() ? text.get<std::string>() : text.dump();
  }
  static bool shows_now(const std::string& text) {
    return run("return pageText().includes(" + to_json_text(text) + ");") == true;
  }
  // The element an expression gives, once there is one; its id, or empty.
  static std::string element(const std::string& expression, std::chrono::milliseconds limit = 20s) {
    std::string id;
    wait_until([&] { return !(id = testing::WebDriver::element_id(run("return " + expression + ";"))).empty(); },
               limit);
    return id;
  }
  static bool click(const std::string& expression) {
    const std::string id = element(expression);
    if (id.empty()) return false;
    const Json clicked = driver.click(id);
    return clicked.is_null() || (clicked.is_object() && !clicked.contains("error"));
  }

  // Saves the window's picture under the build folder's screenshots/. The window paints a while
  // after the page changes, so it waits for two frames and then for two pictures alike in a
  // row, for at most `settle` (a spinner never stops).
  static void screenshot(const std::string& name, std::chrono::milliseconds settle = 3s) {
    driver.run_async("requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    Json shot = driver.screenshot(), last;
    wait_until([&] { return (last = std::exchange(shot, driver.screenshot())) == shot; }, settle, 250ms);
    ASSERT_TRUE(shot.is_string()) << shot.dump();
    gsize size = 0;
    guchar* png = g_base64_decode(shot.get<std::string>().c_str(), &size);
    write_text(std::filesystem::path(CORVANE_ROAD_SCREENSHOTS) / (name + ".png"),
               std::string(reinterpret_cast<const char*>(png), size));
    g_free(png);
  }

  // ---- the fake cloud -----------------------------------------------------------------------

  static Json control(const std::string& method, const std::string& route, const Json& body = nullptr) {
    const testing::HttpAnswer answer = testing::http_exchange(method, kCloudOrigin + "/__control" + route, body, 30);
    if (answer.body.empty()) return nullptr;
    auto parsed = parse_json(answer.body);
    return parsed ? *parsed : Json{{"bad_answer", answer.body}};
  }
  static Json cloud_state() { return control("GET", "/state"); }
  // The fake cloud's state once `holds` accepts it (the last one seen otherwise).
  template <class Holds>
  static Json cloud_state_when(Holds holds, std::chrono::milliseconds limit = 20s) {
    Json state;
    wait_until([&] { return holds(state = cloud_state()); }, limit);
    return state;
  }
  // The answer the fake cloud received for Studio command `id`, once it came.
  static Json studio_answer(const std::string& id, std::chrono::milliseconds limit = 30s) {
    const auto find = [&](const Json& state) -> Json {
      for (const Json& result : state.value("results", Json::array()))
        if (result.value("id", "") == id) return result["answer"];
      return nullptr;
    };
    return find(cloud_state_when([&](const Json& state) { return !find(state).is_null(); }, limit));
  }
  static void queue_command(const std::string& id, const Json& caller_id, const std::string& tool,
                            const Json& arguments) {
    Json args = arguments;
    args["studio_id"] = kPlaceId;
    control("POST", "/commands",
            Json{{"commands", Json::array({{{"id", id},
                                            {"request",
                                             {{"jsonrpc", "2.0"},
                                              {"id", caller_id},
                                              {"method", "tools/call"},
                                              {"params", {{"name", tool}, {"arguments", args}}}}},
                                            {"timeout_secs", 60},
                                            {"studio_id", kPlaceId},
                                            {"session_id", session_id}}})},
                 {"concurrent", false}});
  }
  static void feed(const Json& event) {
    control("POST", "/feed", Json{{"session_id", session_id}, {"events", Json::array({event})}});
  }
  // The job of the `index`th message sent in the conversation.
  static std::string job_of_message(std::size_t index) {
    const Json turns = cloud_state()["turns"].value(session_id, Json::array());
    return index < turns.size() ? turns[index].value("job_id", "") : "";
  }

  // ---- the desktop --------------------------------------------------------------------------

  static std::vector<pid_t> programs() { return testing::program_processes(CORVANE_PROGRAM, dir / "run"); }
  static std::vector<std::string> browser_lines() {
    std::vector<std::string> lines;
    std::istringstream in(testing::read_bytes(browser_log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::optional<std::filesystem::path> session_file() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "data"))
      if (entry.path().filename() == "cloud-session") return entry.path();
    return std::nullopt;
  }
  // Lines StudioMCP received that hold `text`.
  static std::vector<Json> studio_received(const std::string& text) {
    std::vector<Json> found;
    std::istringstream in(studio->received());
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos)
        if (auto message = parse_json(line)) found.push_back(*message);
    return found;
  }
  static Json open_window() { return driver.open_session(CORVANE_PROGRAM, {"--automation"}); }
};

TEST_F(Road, SignInThroughTheBrowserAndTheCallbackLink) {
  const Json opened = open_window();
  ASSERT_TRUE(opened.is_null()) << opened.dump();
  ASSERT_TRUE(page_shows("Build Roblox games by describing them", 30s)) << "no sign-in screen";
  ASSERT_TRUE(click("named('button', 'Sign in with Roblox')"));

  // The browser gets Roblox's authorize page, the user consents, and the callback link reaches
  // the first window through the second launch. The Studio chip may look meanwhile.
  const bool signed_in = wait_until(
      [] {
        if (shows_now("Looking for Studio…")) saw_looking_for_studio = true;
        return run("return !pageText().includes('Build Roblox games by describing them') && "
                   "!!document.querySelector('#root > *');") == true;
      },
      30s, 50ms);
  const std::vector<std::string> lines = browser_lines();
  ASSERT_TRUE(signed_in) << "not signed in; the browser saw: " << testing::read_bytes(browser_log);
  ASSERT_GE(lines.size(), 1u);
  const std::string& authorize = lines[0];
  EXPECT_TRUE(authorize.starts_with("https://apis.roblox.com/oauth/v1/authorize?")) << authorize;
  EXPECT_NE(authorize.find("redirect_uri=robloxdev%3A%2F%2Foauth%2Fcallback"), std::string::npos) << authorize;
  EXPECT_TRUE(wait_until([] { return browser_lines().size() >= 2; }, 10s));
  EXPECT_EQ(browser_lines().back(), "second launch ended: 0") << "the second launch hands its link over and ends";

  const Json state = cloud_state();
  ASSERT_EQ(state["completions"].size(), 1u) << state.dump();
  device_id = state["completions"][0].value("device", "");
  EXPECT_EQ(device_id.size(), 36u);
  const auto file = session_file();
  ASSERT_TRUE(file) << "no session file";
  ASSERT_EQ(state["tokens"].size(), 1u);
  EXPECT_EQ(testing::read_bytes(*file).find(state["tokens"][0].get<std::string>()), 0u) << "the saved token";

  const std::vector<pid_t> running = programs();
  ASSERT_EQ(running.size(), 1u) << "the second launch must not stay";
  program_pid = running[0];
  screenshot("1-signed-in");
}

TEST_F(Road, StudioChipFindsHarbourObbyThroughStudioList) {
  ASSERT_TRUE(page_shows("Studio · Harbour Obby", 30s)) << "chip: " << run("return pageText();").dump();
  EXPECT_TRUE(saw_looking_for_studio) << "the chip showed \"Looking for Studio…\" first";
  EXPECT_FALSE(studio_received("list_roblox_studios").empty()) << "a real studio_list reached StudioMCP";
  EXPECT_EQ(studio->starts().size(), 1u);
}

TEST_F(Road, MessageSentAndTheConversationBound) {
  const std::string box = element("named('textarea', 'Message') || document.querySelector('textarea')");
  ASSERT_FALSE(box.empty()) << "no composer";
  ASSERT_TRUE(driver.type(box, kFirstMessage).is_null());
  ASSERT_TRUE(driver.type(box, "\ue007").is_null());  // Enter sends

  const Json state =
      cloud_state_when([](const Json& s) { return s["messages"].size() >= 1 && s["bindings"].size() >= 1; });
  ASSERT_EQ(state["messages"].size(), 1u) << state.dump();
  EXPECT_EQ(state["messages"][0].value("message", ""), kFirstMessage);
  ASSERT_GE(state["bindings"].size(), 1u) << state.dump();
  const Json& binding = state["bindings"][0];
  session_id = binding.value("session_id", "");
  EXPECT_EQ(state["messages"][0].value("session_id", ""), session_id);
  EXPECT_EQ(binding.value("studio_id", ""), kPlaceId);
  EXPECT_EQ(binding.value("device", ""), device_id) << "bound to this device";
  EXPECT_TRUE(page_shows(kFirstMessage));
}

TEST_F(Road, QueuedStudioCommandIsRelayedToStudioMcpAndAnswered) {
  const std::size_t run_code_before = studio_received("\"run_code\"").size();
  queue_command("road-cmd-1", "caller-41", "run_code", Json{{"code", "print('three piers')"}});
  ASSERT_TRUE(page_shows("Working in Studio…", 20s)) << "the thread shows the Studio work";
  screenshot("2-working-in-studio", 500ms);
  EXPECT_TRUE(shows_now("Working in Studio…"));
  EXPECT_TRUE(cloud_state()["results"].empty()) << "the picture is of the call at work";

  const Json answer = studio_answer("road-cmd-1");
  ASSERT_TRUE(answer.contains("response")) << answer.dump();
  const Json& response = answer["response"];
  EXPECT_EQ(response["id"], "caller-41") << "the caller's JSON-RPC id comes back";
  EXPECT_EQ(response["jsonrpc"], "2.0");
  EXPECT_EQ(response["result"]["echo"]["arguments"]["code"], "print('three piers')") << response.dump();
  EXPECT_EQ(response["result"]["isError"], false);

  // StudioMCP got the call under the bridge's own id, once.
  const std::vector<Json> calls = studio_received("\"run_code\"");
  ASSERT_EQ(calls.size(), run_code_before + 1);
  EXPECT_TRUE(calls.back()["id"].is_number_integer()) << calls.back().dump();
  EXPECT_TRUE(page_holds("!pageText().includes('Working in Studio…')", 15s)) << "the label goes after the call";
}

TEST_F(Road, StreamedReplyWithAStepAndAQuestionAnsweredInItsCard) {
  const std::string job = job_of_message(0);
  ASSERT_FALSE(job.empty());
  // The reply took about six seconds on the service's clock.
  const auto at = [start = static_cast<long>(std::time(nullptr)) - 6](long second) { return start + second; };
  feed({{"kind", "user"}, {"text", kFirstMessage}, {"job_id", job}, {"at", at(0)}});
  feed({{"kind", "thinking"}, {"status", "active"}, {"at", at(0)}});
  feed({{"kind", "plan"}, {"text", "Laying out the three piers"}, {"at", at(1)}});
  feed({{"kind", "plan"}, {"text", "Placing the lighthouse"}, {"at", at(3)}});
  feed({{"kind", "text"}, {"text", "The harbour "}, {"turn_id", "turn-1"}, {"at", at(4)}});
  ASSERT_TRUE(page_shows("The harbour")) << "the first piece of the reply";
  EXPECT_FALSE(shows_now("lighthouse"));
  feed({{"kind", "text"}, {"text", "has **three piers** "}, {"turn_id", "turn-1"}, {"at", at(5)}});
  feed({{"kind", "text"}, {"text", "and a lighthouse."}, {"turn_id", "turn-1"}, {"at", at(5)}});
  EXPECT_TRUE(page_shows("The harbour has three piers and a lighthouse.")) << "the pieces make one message";
  feed({{"kind", "thinking"}, {"status", "done"}, {"at", at(5)}});
  feed({{"kind", "question"},
        {"request_id", "req-size"},
        {"at", at(6)},
        {"questions",
         Json::array({{{"id", "size"},
                       {"question", "How big should the map be?"},
                       {"options", Json::array({"Small (Recommended) - one harbour", "Large - the whole coast"})}}})}});
  feed({{"kind", "done"}, {"at", at(6)}});
  feed({{"kind", "turn"}, {"status", "completed"}, {"job_id", job}, {"at", at(6)}});

  ASSERT_TRUE(page_shows("How big should the map be?")) << "the question card";
  // The activity block, folded under how long it worked, holds the steps.
  ASSERT_TRUE(
      click("[...document.querySelectorAll('button')].find((b) => shown(b) && "
            "b.textContent.trim().startsWith('Worked for'))"))
      << page_text();
  EXPECT_TRUE(page_shows("Laying out the three piers") && shows_now("Placing the lighthouse")) << page_text();
  EXPECT_TRUE(page_holds("named('.qc-option-title', 'Small') && named('.qc-option-title', 'Large')"));
  screenshot("3-thread-with-reply");

  // The card is enabled once the reply has ended; pick "Small" and send it.
  ASSERT_TRUE(page_holds("(() => { const i = document.querySelector('.qc input'); return i && !i.disabled; })()"));
  ASSERT_TRUE(click("named('.qc-option-title', 'Small').closest('label')"));
  ASSERT_TRUE(page_shows("Ready to build"));
  screenshot("4-question-card");
  ASSERT_TRUE(click("named('button', 'Send', document.querySelector('.qc'))"));

  const Json state = cloud_state_when([](const Json& s) { return s["messages"].size() >= 2; });
  ASSERT_EQ(state["messages"].size(), 2u) << state.dump();
  EXPECT_EQ(state["messages"][1].value("message", ""), "Small");
  EXPECT_EQ(state["messages"][1].value("session_id", ""), session_id);
  EXPECT_TRUE(page_shows("Choices")) << "the card folds into its summary";

  // The service finishes that turn too.
  const std::string second = job_of_message(1);
  feed({{"kind", "user"}, {"text", "Small"}, {"job_id", second}});
  feed({{"kind", "text"}, {"text", "Building the small harbour now."}, {"turn_id", "turn-2"}});
  feed({{"kind", "done"}});
  feed({{"kind", "turn"}, {"status", "completed"}, {"job_id", second}});
  EXPECT_TRUE(page_shows("Building the small harbour now."));
}

TEST_F(Road, StudioMcpKilledMidCommandGivesAnErrorAnswerAndTheNextCommandANewStudioMcp) {
  ASSERT_EQ(studio->starts().size(), 1u);
  const pid_t first = studio->starts()[0];
  queue_command("road-cmd-2", 42, "hang", Json{{"code", "while true do end"}});
  ASSERT_TRUE(wait_until([] { return !studio_received("\"hang\"").empty(); }, 20s)) << "the call reached StudioMCP";
  ASSERT_EQ(kill(first, SIGKILL), 0);

  const Json failed = studio_answer("road-cmd-2");
  ASSERT_TRUE(failed.contains("error")) << failed.dump();
  EXPECT_EQ(failed["error"], "StudioMCP exited before answering; the next call restarts it");

  queue_command("road-cmd-3", 43, "run_code", Json{{"code", "print('again')"}});
  const Json answer = studio_answer("road-cmd-3", 40s);
  ASSERT_TRUE(answer.contains("response")) << answer.dump();
  EXPECT_EQ(answer["response"]["id"], 43);
  EXPECT_EQ(answer["response"]["result"]["echo"]["arguments"]["code"], "print('again')");
  const std::vector<int> starts = studio->starts();
  ASSERT_EQ(starts.size(), 2u) << "one new StudioMCP";
  EXPECT_NE(starts[1], first);
  EXPECT_TRUE(testing::is_running(starts[1]));
  EXPECT_FALSE(testing::is_running(first));
}

TEST_F(Road, ServiceRefusingFor20SecondsShowsOfflineThenTheListAgain) {
  const std::size_t refused_before = cloud_state()["refused"].size();
  control("POST", "/refuse", Json{{"ms", 20000}});
  const auto back_at = std::chrono::steady_clock::now() + 20s;

  // The user leaves the window and comes back to it meanwhile.
  run("window.__focused = 0; window.addEventListener('focus', () => { window.__focused += 1; }); return 0;");
  {
    testing::ProgramWindow window(env["DISPLAY"]);
    ASSERT_TRUE(window.find(program_pid)) << "no window of the program";
    window.iconify();
    std::this_thread::sleep_for(500ms);
    window.activate();
  }
  EXPECT_TRUE(page_holds("window.__focused > 0", 5s)) << "the window got no focus back";
  const std::string offline =
      "pageText().includes('Connection lost. Your conversation is kept here while Corvane reconnects.') || "
      "pageText().includes('Corvane can’t reach its service')";
  ASSERT_TRUE(page_holds(offline, 19s)) << "no offline screen or banner";
  screenshot("5-offline");

  // Back without a restart: the offline notice goes, the list is there, the connector polls.
  std::this_thread::sleep_until(back_at);
  EXPECT_TRUE(page_holds("!(" + offline + ")", 75s)) << "still offline";
  EXPECT_TRUE(page_holds("document.querySelector('[data-conversation=\"" + session_id + "\"]')", 5s));
  EXPECT_TRUE(page_shows("The harbour has three piers and a lighthouse.", 5s));
  EXPECT_EQ(programs(), std::vector<pid_t>{program_pid}) << "the same program throughout";

  Json state = cloud_state();
  bool polls_refused = false;
  for (std::size_t i = refused_before; i < state["refused"].size(); ++i)
    polls_refused =
        polls_refused || state["refused"][i].get<std::string>().starts_with("GET /v1/connectors/studio/next");
  EXPECT_TRUE(polls_refused) << "the connector kept asking while the service was down";
  queue_command("road-cmd-4", "after-outage", "run_code", Json{{"code", "print('back')"}});
  const Json answer = studio_answer("road-cmd-4", 90s);
  ASSERT_TRUE(answer.contains("response")) << "the connector's poll did not resume: " << answer.dump();
  EXPECT_EQ(answer["response"]["id"], "after-outage");
}

TEST_F(Road, RestartRestoresTheSessionAndTheConversationAndLeavesNoStudioMcp) {
  const std::vector<int> studio_pids = studio->starts();
  testing::ProgramWindow window(env["DISPLAY"]);
  ASSERT_TRUE(window.find(program_pid)) << "no window of the program";
  window.close();
  EXPECT_TRUE(wait_until([] { return programs().empty(); }, 20s)) << "the program did not end with its window";
  driver.end_session();
  for (int pid : studio_pids) EXPECT_FALSE(testing::is_running(pid)) << "StudioMCP " << pid << " was left";

  const Json opened = open_window();
  ASSERT_TRUE(opened.is_null()) << opened.dump();
  ASSERT_TRUE(page_shows("The harbour has three piers and a lighthouse.", 30s)) << "the conversation reopened";
  EXPECT_TRUE(shows_now(kFirstMessage));
  EXPECT_FALSE(shows_now("Build Roblox games by describing them")) << "no sign-in screen";
  EXPECT_EQ(run("return localStorage.getItem('sid');"), session_id);
  const Json state = cloud_state();
  EXPECT_EQ(state["completions"].size(), 1u) << "the session came from its file, not a new sign-in";
  EXPECT_TRUE(page_shows("Studio · Harbour Obby", 30s));
  screenshot("6-restarted");

  queue_command("road-cmd-5", "after-restart", "run_code", Json{{"code", "print('restored')"}});
  const Json answer = studio_answer("road-cmd-5", 40s);
  ASSERT_TRUE(answer.contains("response")) << answer.dump();
  EXPECT_EQ(answer["response"]["id"], "after-restart");
}

// Moves this process into a network namespace of its own with its loopback up, so the built-in
// cloud port is free whatever else runs on the machine. Without the privilege, the road runs on
// the machine's loopback and checks the port is free.
void enter_private_network() {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      std::cerr << "road: no network namespace (" << std::strerror(errno) << "); using this machine's loopback\n";
      return;
    }
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
    write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
  }
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = false;
  if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ioctl(s, SIOCSIFFLAGS, &request) == 0;
  }
  if (!up) std::cerr << "road: the namespace's loopback did not come up: " << std::strerror(errno) << "\n";
  if (s >= 0) close(s);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  corvane::enter_private_network();  // first, while the process has one thread
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  curl_global_cleanup();
  return result;
}
