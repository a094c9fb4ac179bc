#pragma once
// Helpers shared by the host tests: a private temporary folder and a way to run one command
// through a dispatcher and wait for its answer.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/mutex.hpp"
#include "host/dispatcher.hpp"
#include "test_system.hpp"

namespace corvane::host::testing {

class TempDir : public corvane::testing::TempFolder {
 public:
  TempDir() : TempFolder("corvane-host-") {}
};

// A gate that blocking steps wait on until the test opens it.
class Gate {
 public:
  void wait() {
    MutexLock lock(lock_);
    while (!open_) lock.wait(opened_);
  }
  void open() {
    {
      const MutexLock lock(lock_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  Mutex lock_{LockRank::innermost};
  std::condition_variable opened_;
  bool open_ CORVANE_GUARDED_BY(lock_) = false;
};

// A call whose answer arrives later, on whichever thread answers it.
struct PendingCall {
  std::shared_ptr<std::promise<Reply>> promise = std::make_shared<std::promise<Reply>>();
  std::future<Reply> future = promise->get_future();

  // Waits generously; a call that never answers fails the test rather than hanging it.
  Reply get() {
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
      throw std::runtime_error("the command did not answer");
    return future.get();
  }
  bool answered() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

// Dispatches `command` with arguments parsed from `raw_arguments`; nullopt when declined.
inline std::optional<PendingCall> start(const Dispatcher& dispatcher, std::string_view command,
                                        std::string_view raw_arguments = "{}") {
  PendingCall call;
  auto arguments = parse_json(raw_arguments);
  if (!arguments) throw std::runtime_error("bad test JSON: " + std::string(raw_arguments));
  Invocation invocation{std::string(command), *arguments,
                        Responder([promise = call.promise](Reply reply) { promise->set_value(std::move(reply)); })};
  if (!dispatcher.dispatch(invocation)) return std::nullopt;
  return call;
}

inline Reply run(const Dispatcher& dispatcher, std::string_view command, std::string_view raw_arguments = "{}") {
  auto call = start(dispatcher, command, raw_arguments);
  if (!call) throw std::runtime_error("declined: " + std::string(command));
  return call->get();
}

}  // namespace corvane::host::testing
