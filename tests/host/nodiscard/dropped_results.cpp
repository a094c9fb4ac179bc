// Not a test of its own: the check beside it compiles this file and expects the compiler to
// refuse each line marked "refused", one of each kind of fallible function of the core's
// layers, and to take the deliberate drops written as a cast to void. GCC 12 does not look for
// the attribute on a call through a virtual function, so those lines are refused by clang only.
#include <chrono>
#include <condition_variable>
#include <filesystem>

#include "bridge/session/studio_relay.hpp"
#include "common/json.hpp"
#include "common/mutex.hpp"
#include "host/dispatcher.hpp"
#include "host/identity_files.hpp"
#include "host/window_fit.hpp"
#include "platform/files.hpp"
#include "platform/pipe.hpp"
#include "platform/process.hpp"

namespace corvane {

void drop_results(platform::ChildProcess& child, platform::PipeEnd& pipe, host::FitWindow& window,
                  const host::Dispatcher& dispatcher, host::Invocation& invocation, bridge::StudioBridge& bridge,
                  Mutex& mutex, std::condition_variable& changed) {
  const std::filesystem::path path = "folder";
  parse_json("{}");                                         // refused
  platform::create_folders(path);                           // refused
  platform::ChildProcess::spawn(path, {});                  // refused
  child.kill();                                             // refused
  pipe.write_all(std::span<const char>("x", 1));            // refused
  host::cloud_session_save(host::AppData{}, "token");       // refused
  window.maximize();                                        // refused by clang
  dispatcher.dispatch(invocation);                          // refused
  bridge::studio_rpc_blocking(bridge, Json::object(), {});  // refused
  MutexLock lock(mutex);
  lock.wait_until(changed, std::chrono::steady_clock::now());  // refused
  (void)child.kill();
  (void)platform::create_folders(path);
}

}  // namespace corvane
