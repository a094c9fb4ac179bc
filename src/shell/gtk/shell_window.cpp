#include "shell/gtk/shell_window.hpp"

#include <libsoup/soup.h>
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/second_launch.hpp"
#include "shell/asset_server.hpp"
#include "shell/grants.hpp"
#include "shell/page_script.hpp"

namespace corvane::shell {

namespace {

constexpr const char* kIndexUri = "corvane://localhost/";

std::string random_nonce() {
  return std::to_string(randombytes_random()) + std::to_string(randombytes_random());
}

bool is_own_page(std::string_view uri) { return url_origin(uri) == kOwnOrigin; }

// One pending reply of the command channel, carried back to the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string text;
};

gboolean send_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  JSCValue* value = jsc_value_new_string(pending->context, pending->text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

ShellWindow::ShellWindow(const AppConfig& config, const AssetSet& assets, ShellOptions options)
    : config_(config), assets_(assets), options_(std::move(options)) {}

ShellWindow::~ShellWindow() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

void ShellWindow::create(const CommandChannel& channel, OpenExternal open_external) {
  channel_ = &channel;
  open_external_ = std::move(open_external);

  const std::string data_dir = (options_.site_data / "data").string();
  const std::string cache_dir = (options_.site_data / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  const std::string channel_name(kChannelName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, channel_name.c_str(), nullptr);
  g_signal_connect(content_, ("script-message-with-reply-received::" + channel_name).c_str(), G_CALLBACK(on_message),
                   this);
  const std::string script = page_script(channel.launch_key());
  const std::string own_pages = std::string(kOwnOrigin) + "/*";
  const gchar* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "is-controlled-by-automation", options_.automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  const std::string title(config_.window.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_default_size(window_, static_cast<gint>(std::lround(config_.window.width)),
                              static_cast<gint>(std::lround(config_.window.height)));
  GdkGeometry hints{};
  hints.min_width = static_cast<gint>(std::lround(config_.window.min_width));
  hints.min_height = static_cast<gint>(std::lround(config_.window.min_height));
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // Closing the window ends the event loop, and with it the program.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<ShellWindow*>(self)->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);

  const std::string page = kIndexUri + std::string(config_.window.url == "index.html" ? "" : config_.window.url);
  webkit_web_view_load_uri(view_, page.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

std::string ShellWindow::page_uri() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

void ShellWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_own_page(uri ? uri : "")) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not one of the program's pages");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_asset(self->assets_, self->config_.content_security_policy, path ? path : "/", random_nonce);
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             +[](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const std::string mime(served->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (served->policy) soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean ShellWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), {}};
  std::string text;
  if (jsc_value_is_string(message)) {
    char* raw = jsc_value_to_string(message);
    text = raw;
    g_free(raw);
  }
  self->channel_->receive(text, "main", self->page_uri(), [pending](std::string reply_text) {
    pending->text = std::move(reply_text);
    g_main_context_invoke(nullptr, send_reply, pending);
  });
  return TRUE;
}

gboolean ShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Away from the program's own page, and every new window: refused. A link the user
  // followed to an allowed external address goes to the system's browser instead.
  webkit_policy_decision_ignore(decision);
  const bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                        webkit_navigation_action_is_user_gesture(action);
  if (followed && check_external_url(grant_table(), target) && self->open_external_) self->open_external_(target);
  return TRUE;
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has no listeners yet.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(data)->listeners_.clear();
}

gboolean ShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<ShellWindow*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    self->last_press_ = {event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                         event->time};
  }
  return FALSE;
}

void ShellWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "corvane");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* ShellWindow::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<ShellWindow*>(self)->view_;
}

void ShellWindow::deliver_event(const std::string& event, const Json& payload) {
  const auto it = listeners_.find(event);
  if (!view_ || it == listeners_.end() || it->second.empty()) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(to_json_text(payload).c_str()));
  const std::string body = "window." + std::string(kEventReceiver) + "(event, payload);";
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, g_variant_builder_end(&args), nullptr,
                                                 kIndexUri, nullptr, nullptr, nullptr);
}

void ShellWindow::add_listener(const std::string& event, std::uint64_t id) { listeners_[event].insert(id); }

void ShellWindow::remove_listener(const std::string& event, std::uint64_t id) {
  const auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

void ShellWindow::start_dragging() {
  if (window_ && last_press_.button != 0)
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button), last_press_.x, last_press_.y,
                               last_press_.time);
}

void ShellWindow::toggle_maximize() {
  if (!window_) return;
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

void ShellWindow::set_theme(std::optional<bool> dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  if (!system_dark_) {
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    system_dark_ = current;
  }
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? gboolean(*dark) : *system_dark_, nullptr);
}

// ---- the start-up hook's window operations ----

namespace {
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!display) return nullptr;
  return gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
}
std::uint32_t physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * std::max(1, scale));
}
}  // namespace

std::expected<std::optional<host::PhysicalSize>, std::string> GtkFitWindow::current_work_area() {
  GdkMonitor* monitor = monitor_of(window_);
  if (!monitor) return std::optional<host::PhysicalSize>{};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  return std::optional<host::PhysicalSize>(host::PhysicalSize{physical(area.width, scale), physical(area.height, scale)});
}

std::expected<host::PhysicalSize, std::string> GtkFitWindow::outer_size() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return std::unexpected(std::string("The window has no surface yet"));
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const int scale = gdk_window_get_scale_factor(gdk);
  return host::PhysicalSize{physical(frame.width, scale), physical(frame.height, scale)};
}

std::expected<void, std::string> GtkFitWindow::set_size(host::PhysicalSize size) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  const int scale = gdk ? std::max(1, gdk_window_get_scale_factor(gdk)) : 1;
  gtk_window_resize(window_, std::max(1, static_cast<int>(size.width) / scale),
                    std::max(1, static_cast<int>(size.height) / scale));
  return {};
}

std::expected<void, std::string> GtkFitWindow::center() {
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

std::expected<void, std::string> GtkFitWindow::maximize() {
  gtk_window_maximize(window_);
  return {};
}

}  // namespace corvane::shell
