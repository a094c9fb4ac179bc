#include "shell/gtk/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "host/app_data.hpp"
#include "host/dispatcher.hpp"
#include "host/runtime.hpp"
#include "host/second_launch.hpp"
#include "host/window_fit.hpp"
#include "platform/process.hpp"
#include "shell/app_context.hpp"
#include "shell/gtk/plugins.hpp"
#include "shell/gtk/shell_window.hpp"
#include "shell/gtk/single_instance.hpp"
#include "host/studio_wiring.hpp"
#include "shell/updater_plugin.hpp"

namespace corvane::shell {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

int loop_exit_code = 0;

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "corvane: %s\n", message.c_str());
  end_process(101);
}

// Builds the application context on a thread of its own with an 8 MiB stack.
AppContext build_context_on_own_thread() {
  struct Job {
    std::optional<std::expected<AppContext, std::string>> result;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int failed = pthread_create(
      &thread, &attr,
      +[](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->result.emplace(build_context());
        } catch (const std::exception& e) {
          j->result.emplace(std::unexpected(std::string(e.what())));
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (failed != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(failed));
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    const std::string why = job.result ? job.result->error() : std::string("the context thread ended abnormally");
    std::fprintf(stderr, "corvane: creating the generated application context failed: %s\n", why.c_str());
    end_process(101);
  }
  return **job.result;
}

std::filesystem::path own_executable() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  std::filesystem::path exe = path ? path : "";
  g_free(path);
  return exe;
}

// What a forwarded launch does in the running instance, on GTK.
class SecondLaunch final : public host::SecondLaunchTarget {
 public:
  SecondLaunch(const PluginHost& plugins, DeepLinks& links, ShellWindow& window)
      : plugins_(plugins), links_(links), window_(window) {}
  void take_deep_link(const std::string& link) override { shell::take_deep_link(plugins_, links_, link); }
  bool has_main_window() override { return window_.window() != nullptr; }
  void unminimize() override { gtk_window_deiconify(window_.window()); }
  void set_focus() override { gtk_window_present(window_.window()); }

 private:
  const PluginHost& plugins_;
  DeepLinks& links_;
  ShellWindow& window_;
};

struct EventForDelivery {
  ShellWindow* window;
  std::string event;
  Json payload;
};

}  // namespace

void run(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  const std::filesystem::path exe = own_executable();

  // The Studio side: STUDIO_MCP as set (not trimmed); empty counts as absent.
  std::optional<std::string> studio_mcp;
  if (const char* value = std::getenv("STUDIO_MCP")) studio_mcp = std::string(value);
  std::shared_ptr<bridge::StudioBridge> bridge = host::make_studio_bridge(studio_mcp);
  std::shared_ptr<bridge::StudioBridge> setup_reference = bridge;
  // The process ends without running destructors, so StudioMCP is ended explicitly when
  // the event loop ends (window closed or restart); it would otherwise outlive the program.
  const std::shared_ptr<bridge::StudioBridge> exit_reference = bridge;
  host::AppData app_data = host::AppData::from_system();
  host::Runtime runtime;
  const host::Dispatcher dispatcher(runtime, host::desktop_command_context(app_data, std::move(bridge)));

  const AppContext context = build_context_on_own_thread();
  const AppConfig& config = context.config;

  // Plugins in order: single instance, opener, deep link, updater, process.
  ShellWindow* window_ptr = nullptr;
  PluginHost plugins(context.grants, [&window_ptr](std::string event, Json payload) {
    auto* item = new EventForDelivery{window_ptr, std::move(event), std::move(payload)};
    g_main_context_invoke(
        nullptr,
        +[](gpointer data) -> gboolean {
          auto* e = static_cast<EventForDelivery*>(data);
          if (e->window) e->window->deliver_event(e->event, e->payload);
          delete e;
          return G_SOURCE_REMOVE;
        },
        item);
  });
  DeepLinks links;
  std::unique_ptr<SecondLaunch> second_launch;

  gchar* cwd_raw = g_get_current_dir();
  const std::string cwd = cwd_raw;
  g_free(cwd_raw);
  SingleInstance guard(runtime_folder(), std::string(config.identifier));
  const auto outcome = guard.acquire(args, cwd, [&](const std::vector<std::string>& forwarded, const std::string&) {
    if (second_launch) host::on_second_instance(*second_launch, forwarded, config.deep_link_schemes);
    else if (auto link = host::deep_link_of_launch(forwarded, config.deep_link_schemes))
      take_deep_link(plugins, links, *link);
  });
  if (outcome == SingleInstance::Outcome::forwarded) end_process(0);

  if (!gtk_init_check(&argc, &argv)) fatal("running the application failed: cannot open the display");

  install_opener_plugin(plugins);
  if (auto link = host::deep_link_of_launch(args, config.deep_link_schemes)) links.current = {{*link}};
  install_deep_link_plugin(plugins, links);
  install_updater_plugin(plugins, updater_settings(config, exe.empty() ? std::filesystem::path(args.front()) : exe));
  install_process_plugin(plugins, [&]() -> std::expected<void, std::string> {
    guard.release();
    std::vector<gchar*> child_argv;
    const std::string program = exe.empty() ? args.front() : exe.string();
    child_argv.push_back(const_cast<gchar*>(program.c_str()));
    for (std::size_t i = 1; i < args.size(); ++i) child_argv.push_back(const_cast<gchar*>(args[i].c_str()));
    child_argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, child_argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
      std::string text = std::string("Could not restart the program: ") + error->message;
      g_clear_error(&error);
      return std::unexpected(std::move(text));
    }
    loop_exit_code = 0;
    g_idle_add(+[](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
    return {};
  });
  install_shell_commands(plugins, config, [&window_ptr] { return window_ptr; });

  const CommandChannel channel(make_launch_key(), plugins,
                               [&dispatcher](host::Invocation& invocation) { return dispatcher.dispatch(invocation); });
  ShellOptions options;
  options.automation = std::find(args.begin() + 1, args.end(), "--automation") != args.end();
  options.site_data = (app_data.folder ? *app_data.folder
                                       : std::filesystem::path(g_get_user_data_dir()) / std::string(config.identifier)) /
                      "webview";
  ShellWindow window(config, context.assets, options);

  // When the loop is ready: the window "main", then the setup hook once.
  struct Ready {
    ShellWindow& window;
    ShellWindow*& window_ptr;
    const CommandChannel& channel;
    std::shared_ptr<bridge::StudioBridge>& setup_reference;
    host::AppData& app_data;
    std::unique_ptr<SecondLaunch>& second_launch;
    const PluginHost& plugins;
    DeepLinks& links;
  } ready{window, window_ptr, channel, setup_reference, app_data, second_launch, plugins, links};
  g_idle_add(
      +[](gpointer data) -> gboolean {
        auto& r = *static_cast<Ready*>(data);
        r.window.create(r.channel, [](const std::string& url) { (void)open_with_system(url); });
        r.window_ptr = &r.window;
        r.second_launch = std::make_unique<SecondLaunch>(r.plugins, r.links, r.window);
        // The setup hook: where the saved StudioMCP path lives, then the window's fit.
        std::shared_ptr<bridge::StudioBridge> hook_bridge = std::move(r.setup_reference);
        if (auto file = host::cloud_session_path(r.app_data)) {
          file->replace_filename("studio-mcp-path");
          hook_bridge->set_saved_path_file(*file);
        }
        hook_bridge.reset();
        GtkFitWindow fit(r.window.window());
        gtk_widget_realize(GTK_WIDGET(r.window.window()));
        if (auto fitted = host::fit_window_to_work_area(fit); !fitted)
          fatal("Failed to setup app: error encountered during setup hook: " + fitted.error());
        return G_SOURCE_REMOVE;
      },
      &ready);

  // Asked to end (logout, Ctrl+C, a session manager): the loop ends as when the window closes.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        +[](gpointer number) -> gboolean {
          loop_exit_code = 128 + GPOINTER_TO_INT(number);
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        GINT_TO_POINTER(sig));
  }

  gtk_main();
  // StudioMCP and whatever it started end at once, even in the middle of a start.
  platform::end_all_children();
  bridge::reset_session(*exit_reference, true);
  end_process(loop_exit_code);
}

}  // namespace corvane::shell
