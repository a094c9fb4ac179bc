// The window engine on GTK 3 and WebKitGTK 4.1: a GTK window holding the WebKit view of the
// embedded page, the asset scheme answering with the completed content-security policy, the
// script-message channel, and GLib's main loop.
#include <gio/gdesktopappinfo.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/private_files.hpp"
#include "platform/termination.hpp"
#include "shell/app_icon.hpp"
#include "shell/page_script.hpp"
#include "shell/window_engine.hpp"

namespace corvane::shell {

namespace {

// Gives back one reference (or allocation) from GLib, GTK or WebKit with `Release` when it goes.
template <auto Release>
struct Releaser {
  template <typename T>
  void operator()(T* pointer) const noexcept {
    Release(pointer);
  }
};
template <typename T, auto Release = g_object_unref>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// The source name the event receiver's calls show in the page's error reports.
constexpr const char* kEventSource = "corvane://localhost/";

// WebKit's feature flags that slow a hidden page's timers (to about once a second) and
// throttle nested DOM timers.
constexpr std::array<const char*, 2> kThrottlingFeatures = {"HiddenPageDOMTimerThrottling", "DOMTimersThrottling"};

void disable_background_throttling(WebKitSettings* settings) {
  const Owned<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
  for (const char* wanted : kThrottlingFeatures) {
    bool found = false;
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
      if (g_strcmp0(webkit_feature_get_identifier(feature), wanted) != 0) continue;
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
      found = true;
    }
    if (!found)
      std::fprintf(stderr, "corvane: this WebKitGTK has no feature %s; hidden pages stay throttled\n", wanted);
  }
}

// Requests to end the program, from its signal handlers to the main loop: each one is a byte
// (the signal's number) on a pipe. The handlers stay until the program ends, so that a second
// request while it ends changes nothing.
class EndRequests {
 public:
  EndRequests() = default;
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;
  ~EndRequests() {
    if (read_ < 0) return;
    for (std::size_t i = 0; i < std::size(platform::termination_signals); ++i)
      ::sigaction(platform::termination_signals[i], &previous_[i], nullptr);
    pipe_write_.store(-1);
    ::close(read_);
    ::close(write_);
  }

  // Installs the handlers; false when the pipe cannot be made (the requests then end the
  // program by themselves). Once.
  bool start() {
    int ends[2];
    if (read_ >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_ = ends[0];
    write_ = ends[1];
    pipe_write_.store(write_);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(platform::termination_signals); ++i)
      ::sigaction(platform::termination_signals[i], &action, &previous_[i]);
    return true;
  }
  int descriptor() const { return read_; }
  // The signal of a request that has come, or 0.
  int take() {
    unsigned char signal = 0;
    while (::read(read_, &signal, 1) < 0 && errno == EINTR) {
    }
    return signal;
  }

 private:
  static void on_signal(int signal) {
    const int saved = errno;  // only what is safe in a signal handler
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (const int fd = pipe_write_.load(); fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
  }

  static inline std::atomic<int> pipe_write_{-1};
  int read_ = -1;
  int write_ = -1;
  struct sigaction previous_[std::size(platform::termination_signals)]{};
};

// Hands `url` to the system's handler for its scheme, as g_app_info_launch_default_for_uri
// does, and a handler started here gets the file creation mask the program was started with
// (the program's own keeps its files private).
bool launch_default_handler(const std::string& url, GError** error) {
  const Owned<gchar, g_free> scheme(g_uri_parse_scheme(url.c_str()));
  const Owned<GAppInfo> handler(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
  if (!handler || !G_IS_DESKTOP_APP_INFO(handler.get()))
    return g_app_info_launch_default_for_uri(url.c_str(), nullptr, error);
  GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
  return g_desktop_app_info_launch_uris_as_manager(
      G_DESKTOP_APP_INFO(handler.get()), &uris, nullptr, G_SPAWN_SEARCH_PATH,
      +[](gpointer) { platform::give_child_the_started_file_mask(); }, nullptr, nullptr, nullptr, error);
}

void free_icons(GList* icons) { g_list_free_full(icons, g_object_unref); }
using IconList = Owned<GList, free_icons>;

// The program's icon at every size it is drawn in, for the window manager and the taskbar.
IconList icon_list() {
  GList* list = nullptr;
  for (const AppIconImage& image : app_icon_images()) {
    const Owned<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) break;
    if (gdk_pixbuf_loader_write(loader.get(), image.png.data(), image.png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()))
        list = g_list_append(list, g_object_ref(pixbuf));
    } else {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
  }
  return IconList(list);
}

// One pending reply of the command channel, carried back to the main thread.
struct PendingReply {
  Owned<JSCContext> context;  // given back after the reply
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  std::string text;
};

gboolean send_reply(gpointer data) {
  const std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  const Owned<JSCValue> value(jsc_value_new_string(pending->context.get(), pending->text.c_str()));
  webkit_script_message_reply_return_value(pending->reply.get(), value.get());
  return G_SOURCE_REMOVE;
}

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!display) return nullptr;
  return gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
}

std::uint32_t physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * std::max(1, scale));
}

// The window operations of the start-up hook. Sizes are physical pixels.
class GtkFitWindow final : public host::FitWindow {
 public:
  explicit GtkFitWindow(GtkWindow*& window) : window_(window) {}

  std::expected<std::optional<host::PhysicalSize>, Error> current_work_area() override {
    GdkMonitor* monitor = monitor_of(window_);
    if (!monitor) return std::optional<host::PhysicalSize>{};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return std::optional<host::PhysicalSize>(
        host::PhysicalSize{physical(area.width, scale), physical(area.height, scale)});
  }

  std::expected<host::PhysicalSize, Error> outer_size() override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    if (!gdk) return std::unexpected(Error{ErrorKind::not_found, "The window has no surface yet"});
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    const int scale = gdk_window_get_scale_factor(gdk);
    return host::PhysicalSize{physical(frame.width, scale), physical(frame.height, scale)};
  }

  std::expected<void, Error> set_size(host::PhysicalSize size) override {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    const int scale = gdk ? std::max(1, gdk_window_get_scale_factor(gdk)) : 1;
    gtk_window_resize(window_, std::max(1, static_cast<int>(size.width) / scale),
                      std::max(1, static_cast<int>(size.height) / scale));
    return {};
  }

  std::expected<void, Error> center() override {
    // Where the window system places windows itself (Wayland), moving is not offered: the
    // request is then a no-op rather than an error.
    GdkMonitor* monitor = monitor_of(window_);
    if (!monitor) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gint width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_move(window_, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
    return {};
  }

  std::expected<void, Error> maximize() override {
    gtk_window_maximize(window_);
    return {};
  }

 private:
  GtkWindow*& window_;
};

class WebKitGtkEngine final : public WindowEngine {
 public:
  using WindowEngine::WindowEngine;

  ~WebKitGtkEngine() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));  // before the content manager and the context go
  }

  bool connect_display(int& argc, char**& argv) override { return gtk_init_check(&argc, &argv); }

  // Always queued, also on the main thread itself: a job never runs inside its caller.
  void run_on_main_thread(Job job) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<Job*>(data))();
          return G_SOURCE_REMOVE;
        },
        new Job(std::move(job)), +[](gpointer data) { delete static_cast<Job*>(data); });
  }

  int run_loop() override {
    // Asked to end (logout, Ctrl+C, Ctrl+\, a session manager): the loop ends as when the
    // window closes. GLib's own signal sources take no SIGQUIT, so every request becomes a
    // byte on a pipe that the loop watches.
    guint source = 0;
    if (requests_.start()) {
      source = g_unix_fd_add(
          requests_.descriptor(), G_IO_IN,
          +[](gint, GIOCondition, gpointer data) -> gboolean {
            auto* engine = static_cast<WebKitGtkEngine*>(data);
            if (const int signal = engine->requests_.take(); signal != 0) {
              engine->exit_code_ = 128 + signal;
              gtk_main_quit();
            }
            return G_SOURCE_CONTINUE;
          },
          this);
    }
    gtk_main();
    if (source != 0) g_source_remove(source);
    return exit_code_;
  }
  void quit() override { gtk_main_quit(); }

  bool has_window() const override { return window_ != nullptr; }

  host::FitWindow& fit_window() override {
    gtk_widget_realize(GTK_WIDGET(window_));
    return fit_;
  }

  void unminimize() override {
    if (window_) gtk_window_deiconify(window_);
  }
  void focus() override {
    if (window_) gtk_window_present(window_);
  }

  void start_dragging() override {
    if (window_ && last_press_.button != 0)
      gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x, last_press_.y,
                                 last_press_.time);
  }

  void toggle_maximize() override {
    if (!window_) return;
    if (gtk_window_is_maximized(window_))
      gtk_window_unmaximize(window_);
    else
      gtk_window_maximize(window_);
  }

  void set_theme(std::optional<bool> dark) override {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    if (!system_dark_) {
      gboolean current = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
      system_dark_ = current;
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? gboolean(*dark) : *system_dark_, nullptr);
  }

  std::expected<void, Error> open_link(const std::string& url) override {
    GError* failure = nullptr;
    const bool launched = launch_default_handler(url, &failure);
    const Owned<GError, g_error_free> error(failure);
    if (launched) return {};
    const bool no_handler = !error || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                            g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
    return std::unexpected(Error{no_handler ? ErrorKind::not_found : ErrorKind::start_failed,
                                 "Could not open " + url + ": " + (error ? error->message : "no handler")});
  }

 protected:
  void create_window(const std::string& start_page, const std::string& init_script) override;

  void send_event(const std::string& event, const std::string& payload_text) override {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
    const std::string body = "window." + std::string(kEventReceiver) + "(event, payload);";
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, g_variant_builder_end(&args), nullptr,
                                                   kEventSource, nullptr, nullptr, nullptr);
  }

 private:
  std::string page_uri() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri ? uri : "";
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

  Owned<WebKitWebContext> context_;
  Owned<WebKitUserContentManager> content_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkFitWindow fit_{window_};
  struct Press {
    guint button = 0;
    gint x = 0;
    gint y = 0;
    guint32 time = 0;
  } last_press_;
  std::optional<gboolean> system_dark_;
  EndRequests requests_;
  int exit_code_ = 0;
};

void WebKitGtkEngine::create_window(const std::string& start_page, const std::string& init_script) {
  Owned<WebKitWebsiteDataManager> data;
  if (options().site_data) {
    const std::string data_dir = (*options().site_data / EngineOptions::kStores).string();
    const std::string cache_dir = (*options().site_data / EngineOptions::kCaches).string();
    data.reset(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                               cache_dir.c_str(), nullptr));
  } else {
    data.reset(webkit_website_data_manager_new_ephemeral());
  }
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (options().automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_.reset(webkit_user_content_manager_new());
  const std::string channel_name(kChannelName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), channel_name.c_str(), nullptr);
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + channel_name).c_str(),
                   G_CALLBACK(on_message), this);
  const std::string own_pages = std::string(kOwnOrigin) + "/*";
  const gchar* allow[] = {own_pages.c_str(), nullptr};
  const Owned<WebKitUserScript, webkit_user_script_unref> user_script(
      webkit_user_script_new(init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content_.get(), user_script.get());

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                                       content_.get(), "is-controlled-by-automation", options().automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (!config().window.background_throttling) disable_background_throttling(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(config().window.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_icon_list(window_, icon_list().get());
  gtk_window_set_default_size(window_, static_cast<gint>(std::lround(config().window.width)),
                              static_cast<gint>(std::lround(config().window.height)));
  GdkGeometry hints{};
  hints.min_width = static_cast<gint>(std::lround(config().window.min_width));
  hints.min_height = static_cast<gint>(std::lround(config().window.min_height));
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Closing the window ends the event loop, and with it the program.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* engine = static_cast<WebKitGtkEngine*>(self);
                     engine->window_ = nullptr;
                     engine->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);

  webkit_web_view_load_uri(view_, start_page.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebKitGtkEngine::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebKitGtkEngine*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = self->serve_request(uri ? uri : "", path ? path : "/");
  if (!served) {
    const Owned<GError, g_error_free> error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto* body = new std::string(std::move(served->body));
  const Owned<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), +[](gpointer b) { delete static_cast<std::string*>(b); }, body));
  const Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const Owned<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  const std::string mime(served->mime);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (served->policy) soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean WebKitGtkEngine::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<WebKitGtkEngine*>(data);
  auto* pending = new PendingReply{Owned<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
                                   decltype(PendingReply::reply)(webkit_script_message_reply_ref(reply)),
                                   {}};
  std::string text;
  if (jsc_value_is_string(message)) {
    const Owned<char, g_free> raw(jsc_value_to_string(message));
    text = raw.get();
  }
  self->on_page_post(text, self->page_uri(), [pending](std::string reply_text) {
    pending->text = std::move(reply_text);
    g_main_context_invoke(nullptr, send_reply, pending);
  });
  return TRUE;
}

gboolean WebKitGtkEngine::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebKitGtkEngine*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                        webkit_navigation_action_is_user_gesture(action);
  if (self->allow_navigation(uri ? uri : "", type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, followed))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebKitGtkEngine::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebKitGtkEngine*>(data)->on_document_committed();
}

gboolean WebKitGtkEngine::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebKitGtkEngine*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    self->last_press_ = {event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                         event->time};
  }
  return FALSE;
}

void WebKitGtkEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  const Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "corvane");
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* WebKitGtkEngine::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<WebKitGtkEngine*>(self)->view_;
}

}  // namespace

std::unique_ptr<WindowEngine> make_window_engine(const AppConfig& config, const AssetSet& assets,
                                                 EngineOptions options) {
  return std::make_unique<WebKitGtkEngine>(config, assets, std::move(options));
}

}  // namespace corvane::shell
