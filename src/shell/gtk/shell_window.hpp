#pragma once
// Window "main": a GTK window holding the WebKit view of the embedded page, the asset scheme
// with the completed content-security policy, the command channel and event delivery.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/json.hpp"
#include "host/window_fit.hpp"
#include "shell/app_config.hpp"
#include "shell/assets.hpp"
#include "shell/command_channel.hpp"

namespace corvane::shell {

struct ShellOptions {
  std::filesystem::path site_data;  // the page's persistent storage (local storage survives)
  bool automation = false;          // let WebKitWebDriver drive the window (tests)
};

class ShellWindow {
 public:
  // Hands an allowed external link to the system (the opener plugin).
  using OpenExternal = std::function<void(const std::string& url)>;

  ShellWindow(const AppConfig& config, const AssetSet& assets, ShellOptions options);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  // Creates the window and starts loading the page; commands go to `channel`.
  void create(const CommandChannel& channel, OpenExternal open_external);

  GtkWindow* window() const { return window_; }
  std::string page_uri() const;

  // Delivers an event to the page's listeners; main thread only.
  void deliver_event(const std::string& event, const Json& payload);
  void add_listener(const std::string& event, std::uint64_t id);
  void remove_listener(const std::string& event, std::uint64_t id);

  // The last primary-button press on the page, for moving the window.
  void start_dragging();
  void toggle_maximize();
  void set_theme(std::optional<bool> dark);

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

  const AppConfig& config_;
  const AssetSet& assets_;
  ShellOptions options_;
  const CommandChannel* channel_ = nullptr;
  OpenExternal open_external_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::map<std::string, std::set<std::uint64_t>> listeners_;
  struct Press {
    guint button = 0;
    gint x = 0;
    gint y = 0;
    guint32 time = 0;
  } last_press_;
  std::optional<gboolean> system_dark_;
};

// The window operations of the start-up hook on GTK. Sizes are physical pixels.
class GtkFitWindow final : public host::FitWindow {
 public:
  explicit GtkFitWindow(GtkWindow* window) : window_(window) {}
  std::expected<std::optional<host::PhysicalSize>, std::string> current_work_area() override;
  std::expected<host::PhysicalSize, std::string> outer_size() override;
  std::expected<void, std::string> set_size(host::PhysicalSize size) override;
  std::expected<void, std::string> center() override;
  std::expected<void, std::string> maximize() override;

 private:
  GtkWindow* window_;
};

}  // namespace corvane::shell
