// The yardstick of bench_startup: a bare WebKitGTK program of ours that opens a window on the
// same embedded page, with just enough of a command channel for the page's first command.
// On the page's device_id it creates $CORVANE_BENCH_MARK, the moment bench_startup waits for.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/app_config.hpp"
#include "shell/asset_server.hpp"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = corvane::shell::serve_asset(corvane::shell::embedded_assets(),
                                            corvane::shell::app_config().content_security_policy, path ? path : "/",
                                            [] { return std::string("0"); });
  auto* body = new std::string(served ? std::move(served->body) : std::string());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), +[](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  const std::string mime(served ? served->mime : "text/plain");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(message);
  if (std::string(text).find("\"device_id\"") != std::string::npos) {
    if (const char* mark = std::getenv("CORVANE_BENCH_MARK")) {
      if (FILE* f = std::fopen(mark, "w")) std::fclose(f);
    }
  }
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

constexpr const char* kScript = R"JS(
(() => {
  const h = window.webkit.messageHandlers.bare;
  const invoke = (cmd, args) => h.postMessage(JSON.stringify({cmd, args})).then((t) => JSON.parse(t).ok);
  window.__CORVANE__ = Object.freeze({ invoke, listen: () => Promise.resolve(async () => {}) });
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "corvane", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "corvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "corvane");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message), nullptr);
  WebKitUserScript* script = webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "corvane://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
