#pragma once
// Window "main" and the event loop behind one engine base. The start-up code and the plugins
// speak only to this base; each platform's webview is one backend deriving from it, in a file
// of its own (shell/gtk/webkitgtk_engine.cpp). The base keeps what every backend shares: the
// page's address and its served files, the navigation rule, the command channel's entry and
// which events the page listens to. A backend supplies the native operations.
//
// Threads: run_on_main_thread() may be called from any thread, before or after the loop runs;
// everything else on the main thread only.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "host/window_fit.hpp"
#include "shell/app_config.hpp"
#include "shell/asset_server.hpp"
#include "shell/assets.hpp"
#include "shell/command_channel.hpp"

namespace corvane::shell {

struct EngineOptions {
  // The page's persistent storage (local storage survives); none: nothing is kept. The web
  // view keeps its stores in the folder kStores inside it, and its caches in kCaches.
  std::optional<std::filesystem::path> site_data;
  static constexpr const char* kStores = "data";
  static constexpr const char* kCaches = "cache";
  bool automation = false;  // let a WebDriver drive the window (tests)
};

class WindowEngine {
 public:
  using Job = std::function<void()>;

  WindowEngine(const AppConfig& config, const AssetSet& assets, EngineOptions options);
  virtual ~WindowEngine() = default;
  WindowEngine(const WindowEngine&) = delete;
  WindowEngine& operator=(const WindowEngine&) = delete;

  // ---- the event loop ----
  // Connects to the display; false when there is none. Before create().
  [[nodiscard]] virtual bool connect_display(int& argc, char**& argv) = 0;
  // Queues `job` for the main thread; it runs once the loop runs. Any thread.
  virtual void run_on_main_thread(Job job) = 0;
  // Runs the loop until quit(), until the window is closed, or until the system asks the
  // program to end (on POSIX: SIGTERM, SIGINT, SIGQUIT or SIGHUP). The program's exit code: 0,
  // or 128 + the signal's number when a signal ended it.
  virtual int run_loop() = 0;
  virtual void quit() = 0;

  // ---- the window ----
  // Creates the window and starts loading the page; what the page posts goes to `channel`.
  void create(const CommandChannel& channel);
  virtual bool has_window() const = 0;
  // The start-up hook's view of the window (only while it exists).
  virtual host::FitWindow& fit_window() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
  // Moves the window with the pointer, from the page's last primary-button press.
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  // A dark or light theme for the window; nullopt: the system's again.
  virtual void set_theme(std::optional<bool> dark) = 0;
  // Hands a link to the system's handler for its scheme (no shell involved). Fails not_found
  // when no handler takes the scheme, start_failed when the handler could not be started.
  [[nodiscard]] virtual std::expected<void, Error> open_link(const std::string& url) = 0;

  // ---- the page's events ----
  // Delivers `event` to the page when it listens to it; dropped while there is no window.
  void deliver_event(const std::string& event, const Json& payload);
  void add_listener(const std::string& event, std::uint64_t id);
  void remove_listener(const std::string& event, std::uint64_t id);

 protected:
  // The backend's half of create(): the window, the webview with `init_script` injected into
  // the top frame of the program's own pages, then `start_page` loading.
  virtual void create_window(const std::string& start_page, const std::string& init_script) = 0;
  // Calls the page's event receiver with the event's name and its payload's JSON text.
  virtual void send_event(const std::string& event, const std::string& payload_text) = 0;

  // For backends. The page's post function: one message from the injected script, sent from
  // the page at `page_uri`; `reply` is called once, from any thread.
  void on_page_post(std::string_view message, std::string_view page_uri, CommandChannel::Deliver reply) const;
  // A new document has been committed: it listens to nothing yet.
  void on_document_committed() { listeners_.clear(); }
  // Whether a navigation (or a new window) to `uri` may go ahead in the webview. An allowed
  // external link the user followed is handed to the system instead.
  bool allow_navigation(const std::string& uri, bool new_window, bool user_followed);
  // The response for the program's own scheme; an error for anything it does not serve.
  [[nodiscard]] std::expected<ServedAsset, std::string> serve_request(std::string_view uri,
                                                                      std::string_view path) const;

  const AppConfig& config() const { return config_; }
  const EngineOptions& options() const { return options_; }

 private:
  const AppConfig& config_;
  const AssetSet& assets_;
  EngineOptions options_;
  const CommandChannel* channel_ = nullptr;
  std::map<std::string, std::set<std::uint64_t>> listeners_;
};

// The one backend of this build.
std::unique_ptr<WindowEngine> make_window_engine(const AppConfig& config, const AssetSet& assets,
                                                 EngineOptions options);

}  // namespace corvane::shell
