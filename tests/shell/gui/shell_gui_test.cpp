// The real program in a real window: Xvfb on a free display, openbox for the work area and
// maximising, WebKitWebDriver driving the program's own page.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/app_identity.hpp"
#include "common/json.hpp"
#include "desktop_session.hpp"
#include "fake_studio.hpp"
#include "spawn_program.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

using Child = testing::OwnedChild;
using testing::read_bytes;

std::vector<std::string> environment(const std::map<std::string, std::string>& overrides) {
  return corvane::testing::environment_with(overrides);
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fd3 = -1,
            bool own_group = true, const char* stderr_file = nullptr) {
  return corvane::testing::spawn_program(argv, env, fd3, own_group, stderr_file);
}

// Whether `pid` is a live process (not ended, not a zombie waiting to be reaped).
bool running(pid_t pid) { return testing::is_running(pid); }

std::vector<std::string> command_line(pid_t pid) {
  const std::string raw = read_bytes("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t end = raw.find('\0', at);
    args.push_back(raw.substr(at, end - at));
    at = end == std::string::npos ? raw.size() : end + 1;
  }
  return args;
}

// Live processes of the program whose runtime folder is `runtime_dir` (so no other test's).
std::vector<pid_t> program_processes(const std::filesystem::path& runtime_dir) {
  return testing::program_processes(CORVANE_PROGRAM, runtime_dir);
}

// One HTTP exchange with the driver; the answer's "value".
Json http(const std::string& method, const std::string& url, const Json& body = nullptr) {
  return testing::WebDriver::value(method, url, body);
}

// A loopback server that only counts the connections it gets.
struct CountingServer {
  int fd = -1;
  int port = 0;
  std::atomic<int> connections{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  CountingServer() {
    fd = testing::bind_loopback();
    port = testing::bound_port(fd);
    listen(fd, 8);
    thread = std::thread([this] {
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          const int c = accept(fd, nullptr, nullptr);
          if (c >= 0) {
            ++connections;
            close(c);
          }
        }
      }
    });
  }
  ~CountingServer() {
    stop = true;
    thread.join();
    close(fd);
  }
};

class ShellWindowTest : public ::testing::Test {
 protected:
  static inline std::filesystem::path dir;
  static inline std::string display;
  static inline std::map<std::string, std::string> env;
  static inline testing::XDesktop desktop;
  static inline testing::WebDriver driver;
  static inline std::string base;              // the driver's session URL
  static inline std::filesystem::path opened;  // each link the system's handler was given, one a line

  // The system's handler for links, as the desktop finds it: a .desktop entry in the user's
  // data folder, made the default for the schemes below in the user's mimeapps.list. Its
  // program writes the link it is given to `opened`. It also claims "ssh", which the opener
  // must refuse, so a refused link that slipped through would show up there.
  static void install_link_handler() {
    opened = dir / "opened.txt";
    const std::filesystem::path script = dir / "open-link";
    write_file(script, "#!/bin/sh\numask > '" + (dir / "handler-umask.txt").string() + "'\nprintf '%s\\n' \"$1\" >> '" +
                           opened.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* schemes[] = {"http", "https", "mailto", "tel", "ssh"};
    std::string types, defaults = "[Default Applications]\n";
    for (const char* scheme : schemes) {
      types += std::string("x-scheme-handler/") + scheme + ";";
      defaults += std::string("x-scheme-handler/") + scheme + "=corvane-test-link-handler.desktop\n";
    }
    std::filesystem::create_directories(dir / "data" / "applications");
    write_file(dir / "data" / "applications" / "corvane-test-link-handler.desktop",
               "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" + script.string() +
                   " %u\nMimeType=" + types + "\nNoDisplay=true\n");
    write_file(dir / "config" / "mimeapps.list", defaults);
  }
  static void write_file(const std::filesystem::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // The links the handler has been given so far, once `count` of them have arrived.
  static std::vector<std::string> links_opened(std::size_t count) {
    std::vector<std::string> lines;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      lines.clear();
      if (FILE* f = std::fopen(opened.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, f)) {
          std::string line = buffer;
          if (!line.ends_with('\n')) break;  // still being written
          line.pop_back();
          lines.push_back(line);
        }
        std::fclose(f);
      }
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(50ms);
    }
    return lines;
  }

  static void SetUpTestSuite() { start({}, {"--automation"}); }

  // The desktop and the program under the driver, with `extra` in its environment and `args`.
  static void start(const std::map<std::string, std::string>& extra, const std::vector<std::string>& args) {
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-gui-XXXXXX").string();
    dir = mkdtemp(templ.data());
    for (const char* sub : {"run", "home", "data", "config", "cache"}) std::filesystem::create_directories(dir / sub);
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    install_link_handler();

    env = {{"HOME", (dir / "home").string()},
           {"XDG_RUNTIME_DIR", (dir / "run").string()},
           {"XDG_DATA_HOME", (dir / "data").string()},
           {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"XDG_CACHE_HOME", (dir / "cache").string()}};
    env.insert(extra.begin(), extra.end());
    const auto shown = desktop.start(env);
    ASSERT_TRUE(shown) << "Xvfb did not start";
    display = *shown;
    env["DISPLAY"] = display;
    ASSERT_TRUE(driver.start(env)) << "WebKitWebDriver did not start";
    const Json refused = driver.open_session(CORVANE_PROGRAM, args);
    ASSERT_TRUE(refused.is_null()) << refused.dump();
    base = driver.session_url();
    // The page has loaded once the injected channel is there.
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
      if (run("return document.readyState === 'complete' && !!window.__CORVANE__") == true) break;
      std::this_thread::sleep_for(50ms);
    }
  }

  static void TearDownTestSuite() {
    driver.stop();
    base.clear();
    desktop.stop();
    testing::end_processes_in(dir / "run");
    std::filesystem::remove_all(dir);
  }

  static Json run(const std::string& script) {
    return http("POST", base + "/execute/sync", Json{{"script", script}, {"args", Json::array()}});
  }
  // `body` ends by calling done(value).
  static Json run_async(const std::string& body) {
    return http("POST", base + "/execute/async",
                Json{{"script", "const done = arguments[arguments.length - 1];\n" + body}, {"args", Json::array()}});
  }
  static Json invoke(const std::string& cmd, const Json& args = Json::object()) {
    return run_async("window.__CORVANE__.invoke(" + to_json_text(cmd) + ", " + to_json_text(args) +
                     ").then(v => done({ok: v}), e => done({error: e, type: typeof e}));");
  }

  void SetUp() override { ASSERT_FALSE(base.empty()) << "the program did not start under the driver"; }
};

TEST_F(ShellWindowTest, CommandRoundTripsThroughPluginsAndTheDispatcher) {
  EXPECT_EQ(invoke("plugin:app|version"), (Json{{"ok", app_version}}));
  const Json id = invoke("device_id", {{"fresh", "0a1b2c3d-0000-4000-8000-00000000abcd"}});
  ASSERT_TRUE(id.contains("ok")) << id.dump();
  EXPECT_EQ(id["ok"].get<std::string>().size(), 36u);
  EXPECT_EQ(invoke("device_id", {{"fresh", "x"}}), id);  // the saved id is kept
  EXPECT_EQ(invoke("plugin:deep-link|get_current"), (Json{{"ok", nullptr}}));
  const Json missing = invoke("no_such_command");
  EXPECT_EQ(missing["error"], "Command no_such_command not found");
  EXPECT_EQ(missing["type"], "string");
}

TEST_F(ShellWindowTest, RefusesAWrongKeyAndUngrantedCommands) {
  const Json forged = run_async(
      "window.webkit.messageHandlers.corvane.postMessage(JSON.stringify({cmd: 'cloud_session_load', args: {}, "
      "key: 'guess'})).then(v => done(JSON.parse(v)), e => done({rejected: String(e)}));");
  ASSERT_TRUE(forged.contains("error")) << forged.dump();
  EXPECT_FALSE(forged.contains("ok"));
  for (const char* cmd :
       {"plugin:process|exit", "plugin:window|set_size", "plugin:deep-link|register", "plugin:opener|open_path"}) {
    const Json reply = invoke(cmd);
    ASSERT_TRUE(reply.contains("error")) << cmd;
    EXPECT_NE(reply["error"].get<std::string>().find("not allowed"), std::string::npos) << reply.dump();
  }
  EXPECT_TRUE(invoke("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}).contains("error"));
}

TEST_F(ShellWindowTest, OpenerHandsAllowedLinksToTheSystemsHandlerOnly) {
  // Refused first: had any of them reached the handler, it would be written before the
  // allowed links that follow.
  for (const char* url :
       {"ssh://example.com/", "javascript:alert(1)", "file:///etc/passwd", "https:///no-host", "https:example.com"}) {
    const Json reply = invoke("plugin:opener|open_url", {{"url", url}});
    EXPECT_TRUE(reply.contains("error")) << url << " " << reply.dump();
  }
  const std::vector<std::string> allowed{"https://example.com/privacy?a=1&b=two%20words", "mailto:help@example.com",
                                         "tel:+15550100"};
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    EXPECT_EQ(invoke("plugin:opener|open_url", {{"url", allowed[i]}}), (Json{{"ok", nullptr}})) << allowed[i];
    EXPECT_EQ(links_opened(i + 1).size(), i + 1) << allowed[i];  // one at a time, so their order is known
  }

  // A link the user clicks on the page goes to the same handler, and the page stays.
  const std::string clicked = "https://example.com/clicked";
  const Json anchor =
      run("const a = document.createElement('a'); a.id = 'external-link'; a.href = " + to_json_text(clicked) +
          "; a.textContent = 'external'; a.style = 'position:fixed;left:0;top:0;z-index:99999';"
          "document.body.append(a); return a;");
  ASSERT_TRUE(anchor.is_object() && !anchor.empty()) << anchor.dump();
  const std::string element = anchor.begin().value().get<std::string>();
  http("POST", base + "/element/" + element + "/click", Json::object());
  std::vector<std::string> expected = allowed;
  expected.push_back(clicked);
  EXPECT_EQ(links_opened(expected.size()), expected);
  // The handler makes its files as the user would: the program's own narrower mask (it keeps
  // its files private) is not handed on.
  const mode_t mask = umask(022);
  umask(mask);
  char expected_mask[8];
  std::snprintf(expected_mask, sizeof expected_mask, "%04o\n", static_cast<unsigned>(mask));
  EXPECT_EQ(read_bytes(dir / "handler-umask.txt"), expected_mask);
  EXPECT_EQ(run("document.getElementById('external-link').remove(); return location.origin"), "corvane://localhost");
}

TEST_F(ShellWindowTest, PolicyBlocksInlineScriptsAndForeignFetches) {
  CountingServer foreign;
  const Json inline_script = run_async(
      "window.__ran = false; const seen = [];"
      "document.addEventListener('securitypolicyviolation', e => seen.push(e.effectiveDirective));"
      "const s = document.createElement('script'); s.textContent = 'window.__ran = true'; document.body.append(s);"
      "setTimeout(() => done({ran: window.__ran, seen}), 300);");
  EXPECT_EQ(inline_script["ran"], false) << inline_script.dump();
  EXPECT_NE(inline_script["seen"].dump().find("script-src"), std::string::npos) << inline_script.dump();

  const Json fetched = run_async("fetch('http://127.0.0.1:" + std::to_string(foreign.port) +
                                 "/steal').then(r => done({status: r.status}), e => done({failed: String(e)}));");
  EXPECT_TRUE(fetched.contains("failed")) << fetched.dump();
  EXPECT_EQ(foreign.connections.load(), 0);

  const Json page = run_async(
      "fetch('/').then(r => done({csp: r.headers.get('content-security-policy'), type: r.headers.get('content-type')}),"
      " e => done({failed: String(e)}));");
  const std::string csp = page.value("csp", "");
  EXPECT_NE(csp.find("connect-src 'self' https://"), std::string::npos) << csp;
  EXPECT_NE(csp.find("; script-src 'self' 'sha256-"), std::string::npos) << csp;
  EXPECT_EQ(page["type"], "text/html");
}

TEST_F(ShellWindowTest, NavigationAwayFromTheProgramsPageIsRefused) {
  run("window.location.href = 'https://example.com/'; return null;");
  std::this_thread::sleep_for(300ms);  // give a (refused) navigation the chance to happen
  EXPECT_EQ(run("return location.origin + '|' + !!window.__CORVANE__"), "corvane://localhost|true");
  EXPECT_EQ(run("return window.open('https://example.com/') === null"), true);
}

TEST_F(ShellWindowTest, SecondLaunchHandsItsDeepLinkToTheRunningInstance) {
  ASSERT_TRUE(run_async("window.__links = []; window.__CORVANE__.listen('deep-link://new-url', e => "
                        "window.__links.push(e)).then(() => done(true), e => done(String(e)));") == true);
  const std::string link = "robloxdev://oauth/callback?code=c0de&state=st4te";
  const auto launch = [&](std::vector<std::string> args) {
    args.insert(args.begin(), CORVANE_PROGRAM);
    Child second;
    second.pid = spawn(args, environment(env), -1, false);
    int status = -1;
    waitpid(second.pid, &status, 0);
    second.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(launch({}), 0);
  EXPECT_EQ(launch({link}), 0);
  Json links;
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    links = run("return window.__links");
    if (links.is_array() && !links.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(links.size(), 1u) << links.dump();
  EXPECT_EQ(links[0], (Json{{"event", "deep-link://new-url"}, {"payload", Json::array({link})}}));
  EXPECT_EQ(invoke("plugin:deep-link|get_current"), (Json{{"ok", Json::array({link})}}));
}

// What the program and its web view keep in the data folder (the identity files, the page's
// local storage with its drafts, the web view's other stores and caches) is the user's alone:
// no file or folder there is open to the group or to others.
TEST_F(ShellWindowTest, NothingInTheDataFolderIsOpenToOthers) {
  EXPECT_TRUE(invoke("cloud_session_save", {{"token", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9"}}).contains("ok"));
  EXPECT_TRUE(invoke("device_id", {{"fresh", "0a1b2c3d-0000-4000-8000-00000000abcd"}}).contains("ok"));
  EXPECT_EQ(run("localStorage.setItem('corvane-draft', 'a draft'); return localStorage.getItem('corvane-draft')"),
            "a draft");
  const std::filesystem::path data = dir / "data" / std::string(app_identifier);
  // The web view writes local storage out a moment after it changes.
  const auto local_storage_written = [&] {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(data / "webview", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file() && it->path().string().find("localstorage") != std::string::npos) return true;
    return false;
  };
  for (auto until = std::chrono::steady_clock::now() + 20s;
       !local_storage_written() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(local_storage_written()) << "the web view kept no local storage under " << data;

  std::vector<std::string> open;
  const auto check = [&](const std::filesystem::path& path) {
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    if (!S_ISLNK(info.st_mode) && (info.st_mode & 077) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
      open.push_back(path.string() + " " + mode);
    }
  };
  check(data);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) check(entry.path());
  EXPECT_TRUE(open.empty()) << ::testing::PrintToString(open);
}

// Local programs that connect to the running instance's socket and say nothing neither delay
// a sign-in link's launch nor make it a second instance: it ends, and its link reaches the
// page of the one window.
TEST_F(ShellWindowTest, SilentLocalClientsHoldOffNoSecondLaunch) {
  ASSERT_TRUE(run_async("window.__silentLinks = []; window.__CORVANE__.listen('deep-link://new-url', e => "
                        "window.__silentLinks.push(e)).then(() => done(true), e => done(String(e)));") == true);
  const std::string socket_path = (dir / "run" / (std::string(app_identifier) + ".sock")).string();
  std::vector<int> silent;
  for (int i = 0; i < 9; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << socket_path;
    silent.push_back(fd);
  }
  const std::string link = "robloxdev://oauth/callback?code=abc";
  Child second;
  second.pid = spawn({CORVANE_PROGRAM, link}, environment(env), -1, false);
  int status = -1;
  waitpid(second.pid, &status, 0);
  second.pid = -1;
  for (const int fd : silent) close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(program_processes(dir / "run").size(), 1u) << "a second instance runs";
  Json links;
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    links = run("return window.__silentLinks");
    if (links.is_array() && !links.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(links.size(), 1u) << links.dump();
  EXPECT_EQ(links[0], (Json{{"event", "deep-link://new-url"}, {"payload", Json::array({link})}}));
}

// The colour "rgb(r, g, b)" of a computed style as bytes; nullopt for any other form.
std::optional<std::array<guchar, 3>> rgb_of(const Json& css) {
  unsigned r = 0, g = 0, b = 0;
  if (!css.is_string() || std::sscanf(css.get<std::string>().c_str(), "rgb(%u, %u, %u)", &r, &g, &b) != 3)
    return std::nullopt;
  return std::array<guchar, 3>{static_cast<guchar>(r), static_cast<guchar>(g), static_cast<guchar>(b)};
}

bool pixel_is(GdkWindow* root, int x, int y, const std::array<guchar, 3>& colour) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
  if (!pixel) return false;
  const guchar* p = gdk_pixbuf_get_pixels(pixel);
  const bool same = p[0] == colour[0] && p[1] == colour[1] && p[2] == colour[2];
  g_object_unref(pixel);
  return same;
}

TEST_F(ShellWindowTest, WindowIsTitledAndAScreenshotIsSaved) {
  EXPECT_EQ(run("return document.title"), "Corvane");
  EXPECT_EQ(http("GET", base + "/title"), "Corvane");
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GdkWindow* root = gdk_get_default_root_window();

  // A loaded document is not yet a painted window: with accelerated compositing the first
  // frame reaches the screen a while after the load. Wait until the screen shows the page's
  // own background inside the window (its edges hold background on our pages).
  const auto background = rgb_of(run("return getComputedStyle(document.body).backgroundColor"));
  ASSERT_TRUE(background) << "the page has no plain background colour";
  const Json rect = http("GET", base + "/window/rect");
  ASSERT_TRUE(rect.contains("width")) << rect.dump();
  const int x = rect["x"].get<int>(), y = rect["y"].get<int>();
  const int w = rect["width"].get<int>(), h = rect["height"].get<int>();
  const auto painted = [&] {
    return pixel_is(root, x + w / 2, y + h - 10, *background) || pixel_is(root, x + 10, y + h / 2, *background) ||
           pixel_is(root, x + w - 10, y + h / 2, *background);
  };
  bool shown = false;
  for (auto until = std::chrono::steady_clock::now() + 30s; !shown && std::chrono::steady_clock::now() < until;) {
    shown = painted();
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(shown) << "the page never appeared in the window";

  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  ASSERT_NE(shot, nullptr);
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save(shot, CORVANE_SCREENSHOT, "png", &error, nullptr));
  g_clear_error(&error);
  g_object_unref(shot);
}

// One image of _NET_WM_ICON: width, height, then ARGB pixels row by row.
struct IconImage {
  unsigned long width = 0, height = 0;
  std::vector<unsigned long> argb;
  unsigned long at(unsigned long x, unsigned long y) const { return argb[y * width + x]; }
};

std::vector<IconImage> icon_images(const std::vector<unsigned long>& items) {
  std::vector<IconImage> images;
  for (std::size_t at = 0; at + 2 <= items.size();) {
    IconImage image{items[at], items[at + 1], {}};
    const std::size_t pixels = image.width * image.height;
    if (pixels == 0 || at + 2 + pixels > items.size()) break;
    image.argb.assign(items.begin() + static_cast<std::ptrdiff_t>(at + 2),
                      items.begin() + static_cast<std::ptrdiff_t>(at + 2 + pixels));
    images.push_back(std::move(image));
    at += 2 + pixels;
  }
  return images;
}

TEST_F(ShellWindowTest, WindowCarriesTheProgramsIconAtEverySize) {
  const std::vector<pid_t> program = program_processes(dir / "run");
  ASSERT_EQ(program.size(), 1u);
  testing::ProgramWindow window(display);
  ASSERT_TRUE(window.find(program[0])) << "no managed window of the program";
  const std::vector<IconImage> images = icon_images(window.property("_NET_WM_ICON", XA_CARDINAL));
  std::vector<unsigned long> sizes;
  for (const IconImage& image : images) {
    EXPECT_EQ(image.width, image.height);
    sizes.push_back(image.width);
  }
  EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48, 64, 128, 256}));

  // The brand mark at 32 pixels: a rounded black square, the light crest and the warm wing.
  const auto it = std::find_if(images.begin(), images.end(), [](const IconImage& i) { return i.width == 32; });
  ASSERT_NE(it, images.end());
  const auto channel = [](unsigned long argb, int shift) { return (argb >> shift) & 0xff; };
  EXPECT_LT(channel(it->at(0, 0), 24), 0x40u) << "the corner is rounded off";
  const unsigned long square = it->at(16, 1);
  EXPECT_EQ(channel(square, 24), 0xffu);
  EXPECT_LT(channel(square, 16) + channel(square, 8) + channel(square, 0), 0x30u);
  const unsigned long crest = it->at(14, 16);
  EXPECT_GT(channel(crest, 16), 0xd0u);
  EXPECT_GT(channel(crest, 8), 0xd0u);
  EXPECT_GT(channel(crest, 0), 0xc0u);
  const unsigned long wing = it->at(21, 20);
  EXPECT_GT(channel(wing, 16), 0xd0u);
  EXPECT_LT(channel(wing, 8), 0xa0u);
  EXPECT_LT(channel(wing, 0), 0x70u);
}

// A minimised window's page keeps its timers running at their pace: the page's clocks and
// retries depend on it.
TEST_F(ShellWindowTest, TimersOfAMinimisedWindowAreNotThrottled) {
  const std::vector<pid_t> program = program_processes(dir / "run");
  ASSERT_EQ(program.size(), 1u);
  testing::ProgramWindow window(display);
  ASSERT_TRUE(window.find(program[0])) << "no managed window of the program";
  ASSERT_EQ(run("window.__ticks = 0; window.__ticker = setInterval(() => window.__ticks++, 50);"
                "return document.visibilityState"),
            "visible");

  window.iconify();
  bool hidden = false;
  for (auto until = std::chrono::steady_clock::now() + 10s; !hidden && std::chrono::steady_clock::now() < until;) {
    hidden = run("return document.visibilityState") == "hidden";
    if (!hidden) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(hidden) << "the page never saw its window minimised";
  const Json before = run("return window.__ticks");
  std::this_thread::sleep_for(6s);
  const Json after = run("return [window.__ticks, document.visibilityState]");
  window.activate();
  ASSERT_TRUE(before.is_number() && after.is_array()) << before.dump() << after.dump();
  EXPECT_EQ(after[1], "hidden");
  // 6 s of a 50 ms interval is 120 ticks; a throttled page manages about one a second.
  EXPECT_GT(after[0].get<int>() - before.get<int>(), 60) << "ticks while minimised";
  run("clearInterval(window.__ticker); return null;");
}

// Started with the page's Studio side on a fake StudioMCP that outlives the end of its input,
// so only the program can end it.
class ShellRestartTest : public ShellWindowTest {
 protected:
  static inline std::unique_ptr<corvane::testing::FakeStudioFolder> studio;
  static void SetUpTestSuite() {
    studio = std::make_unique<corvane::testing::FakeStudioFolder>(
        Json{{"linger_after_eof", true}, {"studios", Json::array({{{"id", "place-1"}, {"name", "Place"}}})}});
    start({{"STUDIO_MCP", studio->executable().string()}}, {"--automation", "--restart-marker"});
  }
  static void TearDownTestSuite() {
    for (pid_t pid : program_processes(dir / "run")) kill(pid, SIGTERM);
    for (int pid : studio->starts())
      if (running(pid)) kill(pid, SIGKILL);  // left over only when the test failed
    ShellWindowTest::TearDownTestSuite();
    studio.reset();
  }
};

TEST_F(ShellRestartTest, RestartStartsTheProgramAgainWithItsArgumentsAndEndsStudioMcp) {
  EXPECT_TRUE(invoke("studio_list").contains("ok"));
  const std::vector<int> studio_pids = studio->starts();
  ASSERT_EQ(studio_pids.size(), 1u);
  const pid_t studio_mcp = studio_pids[0];
  ASSERT_TRUE(running(studio_mcp));
  const std::vector<pid_t> before = program_processes(dir / "run");
  ASSERT_EQ(before.size(), 1u);

  // The answer may not make it back before the program ends, so nothing waits for it.
  run("window.__CORVANE__.invoke('plugin:process|restart'); return true;");
  std::vector<pid_t> after;
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    after = program_processes(dir / "run");
    if (!running(before[0]) && !running(studio_mcp) && after.size() == 1) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(running(before[0])) << "the first instance did not end";
  EXPECT_FALSE(running(studio_mcp)) << "StudioMCP outlived the instance that started it";
  ASSERT_EQ(after.size(), 1u) << "the program did not start again";
  EXPECT_NE(after[0], before[0]);
  const std::vector<std::string> args = command_line(after[0]);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(std::filesystem::canonical(args[0]), std::filesystem::canonical(CORVANE_PROGRAM));
  EXPECT_EQ(args[1], "--automation");
  EXPECT_EQ(args[2], "--restart-marker");
  EXPECT_EQ(studio->starts().size(), 1u);  // the new instance starts no StudioMCP of its own
}

// Asked to end in the middle of a Studio call (logout, a session manager, Ctrl+\ in its
// terminal): the program ends through its event loop, and StudioMCP, with a descendant that
// left its session, goes too. One program for each request.
class ShellSignalTest : public ShellWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  static inline std::unique_ptr<corvane::testing::FakeStudioFolder> studio;
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  void SetUp() override {
    // SIGQUIT's default action writes a core; none is wanted from a test.
    rlimit core{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    core.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
    studio = std::make_unique<corvane::testing::FakeStudioFolder>(Json::parse(R"({"linger_after_eof": true,
        "rules": [{"tool": "hang", "steps": [{"detached_grandchild": "detached.pid"}, {"delay_ms": 60000}]}]})"));
    start({{"STUDIO_MCP", studio->executable().string()}}, {"--automation"});
    ShellWindowTest::SetUp();
  }
  void TearDown() override {
    for (pid_t pid : program_processes(dir / "run")) kill(pid, SIGKILL);
    for (int pid : studio->starts())
      if (running(pid)) kill(pid, SIGKILL);  // left over only when the test failed
    for (int pid : studio->numbers("detached.pid"))
      if (running(pid)) kill(pid, SIGKILL);
    ShellWindowTest::TearDownTestSuite();
    studio.reset();
  }
};

TEST_P(ShellSignalTest, EndsTheProgramAndStudioMcpMidCall) {
  const int signal = GetParam();
  const std::vector<pid_t> program = program_processes(dir / "run");
  ASSERT_EQ(program.size(), 1u);
  run("window.__CORVANE__.invoke('studio_rpc', {request: {method: 'tools/call', params: {name: 'hang', "
      "arguments: {}}}, timeoutSecs: 60}); return true;");
  for (auto until = std::chrono::steady_clock::now() + 30s;
       studio->numbers("detached.pid").empty() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(studio->numbers("detached.pid").size(), 1u) << "the call did not reach StudioMCP";
  const int studio_mcp = studio->starts().at(0);
  const int detached = studio->numbers("detached.pid").at(0);
  ASSERT_TRUE(running(studio_mcp));

  ASSERT_EQ(kill(program[0], signal), 0);
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    if (!running(program[0]) && !running(studio_mcp) && !running(detached)) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(running(program[0])) << "the program did not end";
  EXPECT_FALSE(running(studio_mcp)) << "StudioMCP outlived the program";
  EXPECT_FALSE(running(detached)) << "StudioMCP's detached descendant outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Requests, ShellSignalTest, ::testing::Values(SIGTERM, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

// A start-up that cannot reach a display ends on its fatal path: a message and exit code 101.
TEST(ShellFatalPath, StartWithoutADisplayExitsWith101) {
  std::string templ = (std::filesystem::temp_directory_path() / "corvane-fatal-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(templ.data());
  for (const char* sub : {"run", "home", "data", "config", "cache"}) std::filesystem::create_directories(dir / sub);
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  std::vector<std::string> env;
  for (const std::string& entry : environment({{"HOME", (dir / "home").string()},
                                               {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                               {"XDG_DATA_HOME", (dir / "data").string()},
                                               {"XDG_CONFIG_HOME", (dir / "config").string()},
                                               {"XDG_CACHE_HOME", (dir / "cache").string()}}))
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=")) env.push_back(entry);
  const std::string errors = (dir / "stderr.txt").string();
  const pid_t pid = spawn({CORVANE_PROGRAM}, env, -1, true, errors.c_str());
  ASSERT_GT(pid, 0);
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_NE(read_bytes(errors).find("running the application failed"), std::string::npos) << read_bytes(errors);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane
