#include "shell/main/app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bridge/session/mcp_session.hpp"
#include "host/app_data.hpp"
#include "host/dispatcher.hpp"
#include "host/runtime.hpp"
#include "host/second_launch.hpp"
#include "host/studio_wiring.hpp"
#include "host/window_fit.hpp"
#include "platform/environment.hpp"
#include "platform/private_files.hpp"
#include "platform/process.hpp"
#include "platform/program.hpp"
#include "platform/single_instance.hpp"
#include "platform/termination.hpp"
#include "shell/app_context.hpp"
#include "shell/plugins.hpp"
#include "shell/updater_plugin.hpp"
#include "shell/window_engine.hpp"

namespace corvane::shell {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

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
  std::optional<std::expected<AppContext, std::string>> result;
  auto ran = platform::run_on_thread_with_stack(kContextStack, [&result] {
    try {
      result.emplace(build_context());
    } catch (const std::exception& e) {
      result.emplace(std::unexpected(std::string(e.what())));
    }
  });
  if (!ran) fatal("unable to create thread with 8MiB stack: " + ran.error());
  if (!result || !*result) {
    const std::string why = result ? result->error() : std::string("the context thread ended abnormally");
    std::fprintf(stderr, "corvane: creating the generated application context failed: %s\n", why.c_str());
    end_process(101);
  }
  return **result;
}

// The data folder and the web view's folders in it, private before the web view makes
// anything there (also when an earlier version left them open). A failure is left to the web
// view, which then makes what it can.
void make_site_data_folders(const std::filesystem::path& data, const std::filesystem::path& site_data) {
  for (const auto& folder : {data, site_data, site_data / EngineOptions::kStores, site_data / EngineOptions::kCaches})
    (void)platform::make_private_folder(folder);
}

// What a forwarded launch does in the running instance.
class SecondLaunch final : public host::SecondLaunchTarget {
 public:
  SecondLaunch(const PluginHost& plugins, DeepLinks& links, WindowEngine& engine)
      : plugins_(plugins), links_(links), engine_(engine) {}
  void take_deep_link(const std::string& link) override { shell::take_deep_link(plugins_, links_, link); }
  bool has_main_window() override { return engine_.has_window(); }
  void unminimize() override { engine_.unminimize(); }
  void set_focus() override { engine_.focus(); }

 private:
  const PluginHost& plugins_;
  DeepLinks& links_;
  WindowEngine& engine_;
};

}  // namespace

void run(int argc, char** argv) {
  // Before any thread: what the program and its web view store is the user's alone.
  platform::keep_new_files_private();
  platform::ignore_broken_pipe_signal();
  const std::vector<std::string> args(argv, argv + argc);
  // The program a restart starts again: the running file, else the path it was started by.
  const std::filesystem::path program = platform::own_executable().value_or(std::filesystem::path(args.front()));

  // The Studio side: STUDIO_MCP as set (not trimmed); empty counts as absent.
  const std::optional<std::string> studio_mcp = platform::process_environment().lookup("STUDIO_MCP");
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

  EngineOptions options;
  options.automation = std::find(args.begin() + 1, args.end(), "--automation") != args.end();
  if (app_data.folder) options.site_data = *app_data.folder / "webview";
  const std::optional<std::filesystem::path> site_data = options.site_data;
  const std::unique_ptr<WindowEngine> engine = make_window_engine(config, context.assets, std::move(options));

  // Events may be emitted on any thread (the updater's, say); the engine and its window are
  // only touched on the main thread.
  PluginHost plugins(context.grants, [&engine = *engine](std::string event, Json payload) {
    engine.run_on_main_thread(
        [&engine, event = std::move(event), payload = std::move(payload)] { engine.deliver_event(event, payload); });
  });
  DeepLinks links;
  // Set on the main thread once the window exists; read there only.
  std::unique_ptr<SecondLaunch> second_launch;

  std::error_code no_cwd;
  const std::filesystem::path cwd = std::filesystem::current_path(no_cwd);
  platform::SingleInstance guard{std::string(config.identifier)};
  const auto outcome = guard.acquire(
      {args, cwd.string()},
      [&](const platform::ForwardedLaunch& launch) {
        if (second_launch)
          host::on_second_instance(*second_launch, launch.args, config.deep_link_schemes);
        else if (auto link = host::deep_link_of_launch(launch.args, config.deep_link_schemes))
          take_deep_link(plugins, links, *link);
      },
      [&engine = *engine](std::function<void()> job) { engine.run_on_main_thread(std::move(job)); });
  if (outcome == platform::SingleInstance::Outcome::forwarded) end_process(0);
  if (outcome == platform::SingleInstance::Outcome::unanswered) {
    // Another instance runs but did not take this launch: a second one would share its files.
    std::fprintf(stderr, "corvane: the running instance did not take this launch\n");
    end_process(1);
  }
  if (site_data) make_site_data_folders(*app_data.folder, *site_data);

  if (!engine->connect_display(argc, argv)) fatal("running the application failed: cannot open the display");

  // Plugins in order: single instance, opener, deep link, updater, process.
  install_opener_plugin(plugins, *engine);
  if (auto link = host::deep_link_of_launch(args, config.deep_link_schemes)) links.current = {{*link}};
  install_deep_link_plugin(plugins, links);
  install_updater_plugin(plugins, updater_settings(config, program));
  install_process_plugin(plugins, [&]() -> std::expected<void, std::string> {
    guard.release();
    if (auto started = platform::start_detached(program, args); !started)
      return std::unexpected("Could not restart the program: " + started.error());
    engine->run_on_main_thread([&engine] { engine->quit(); });
    return {};
  });
  install_shell_commands(plugins, config, *engine);

  const CommandChannel channel(make_launch_key(), plugins,
                               [&dispatcher](host::Invocation& invocation) { return dispatcher.dispatch(invocation); });

  // When the loop is ready: the window "main", then the setup hook once.
  engine->run_on_main_thread([&] {
    engine->create(channel);
    second_launch = std::make_unique<SecondLaunch>(plugins, links, *engine);
    // The setup hook: where the saved StudioMCP path lives, then the window's fit.
    std::shared_ptr<bridge::StudioBridge> hook_bridge = std::move(setup_reference);
    if (auto file = host::cloud_session_path(app_data)) {
      file->replace_filename("studio-mcp-path");
      hook_bridge->set_saved_path_file(*file);
    }
    hook_bridge.reset();
    if (auto fitted = host::fit_window_to_work_area(engine->fit_window()); !fitted)
      fatal("Failed to setup app: error encountered during setup hook: " + fitted.error().sentence);
  });

  const int exit_code = engine->run_loop();
  // StudioMCP and whatever it started end at once, even in the middle of a start.
  platform::end_all_children();
  bridge::reset_session(*exit_reference, true);
  if (exit_code > 128) {
    // Asked to end by a signal: that done, the signal takes its course (SIGQUIT's core too).
    std::fflush(nullptr);
    platform::end_by_signal(exit_code - 128);
  }
  end_process(exit_code);
}

}  // namespace corvane::shell
