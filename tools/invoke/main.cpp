// corvane-invoke COMMAND [ARGUMENTS]
//
// Runs one command exactly as the page's call would reach it: the same dispatcher, runtime,
// data folder, bridge and StudioMCP discovery (STUDIO_MCP is read once at start). ARGUMENTS
// is the command's JSON arguments object (default {}). Prints the JSON result on standard
// output and exits 0, or prints the error text on standard error and exits 1. Exit 2: the
// command line itself is wrong.
//
//   corvane-invoke studio_rpc '{"request":{"jsonrpc":"2.0","id":1,"method":"tools/list"},"timeoutSecs":5}'
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#include "host/app_data.hpp"
#include "host/dispatcher.hpp"
#include "host/runtime.hpp"
#include "host/studio_wiring.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/termination.hpp"

namespace {

using namespace corvane;

int usage() {
  std::cerr << "usage: corvane-invoke COMMAND [ARGUMENTS_JSON]\n";
  return 2;
}

int invoke(const std::string& command, Json arguments) {
  // Assembled as the program's start-up does: STUDIO_MCP read once, one bridge, and the
  // saved StudioMCP path file placed beside the cloud session.
  auto app = host::AppData::from_system();
  auto bridge = host::make_studio_bridge(platform::process_environment().lookup("STUDIO_MCP"));
  if (auto file = host::studio_mcp_path_file(app)) bridge->set_saved_path_file(std::move(*file));
  std::promise<host::Reply> answered;
  auto reply = answered.get_future();
  {
    host::Runtime runtime;
    const host::Dispatcher dispatcher(runtime, host::desktop_command_context(app, bridge));
    host::Invocation invocation{command, std::move(arguments),
                                host::Responder([&answered](host::Reply r) { answered.set_value(std::move(r)); })};
    if (!dispatcher.dispatch(invocation)) invocation.responder.reject(host::command_not_found_text(command));
    reply.wait();
  }  // the runtime ends here; the bridge, and with it StudioMCP, when `bridge` goes
  auto outcome = reply.get();
  if (!outcome) {
    std::cerr << outcome.error() << '\n';
    return 1;
  }
  std::cout << to_json_text(*outcome) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Ended by the user or the system (Ctrl+C, a closed terminal, a session manager) in the
  // middle of a call: StudioMCP, and whatever it started, ends with the tool.
  const platform::TerminationWatch ending([] { platform::end_all_children(); });
  const auto args = platform::program_arguments(argc, argv);  // UTF-8 on every system
  if (args.empty() || args.size() > 2) return usage();
  auto arguments = parse_json(args.size() == 2 ? args[1] : "{}");
  if (!arguments) {
    std::cerr << "corvane-invoke: the arguments are not one JSON value: " << arguments.error().text << '\n';
    return 2;
  }
  return invoke(args[0], std::move(*arguments));
}
