#pragma once
// The page's updater commands ("plugin:updater|check", "download", "install",
// "download_and_install") on top of the Updater. Commands are taken on any thread and run one
// at a time on a worker thread of their own, so the main thread never waits for the network.
//
// check          -> null, or {"rid", "version", "currentVersion", "date", "body"}
// download       {"rid"?, "onEvent"?} -> null once the update is downloaded and verified
// install        {"rid"?} -> null once the downloaded update has replaced the program
// download_and_install {"rid"?, "onEvent"?} -> null once installed
//
// `rid` names the offer of the latest check (the latest offer when absent). Download progress
// goes to the page as the event "updater://download-progress" with {"channel": the call's
// `onEvent` value when given, "event": "Started" | "Progress" | "Finished", "data": {...}}.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "common/json.hpp"
#include "common/mutex.hpp"
#include "host/invocation.hpp"
#include "shell/updater/updater.hpp"

namespace corvane::updater {

inline constexpr const char* kDownloadProgressEvent = "updater://download-progress";

// The page event for one download event; `channel` is echoed when it is not null.
Json download_event_payload(const DownloadEvent& event, const Json& channel);

class UpdaterCommands {
 public:
  using Emitter = std::function<void(std::string event, Json payload)>;

  UpdaterCommands(UpdaterSettings settings, Emitter emit);
  UpdaterCommands(const UpdaterCommands&) = delete;
  UpdaterCommands& operator=(const UpdaterCommands&) = delete;
  // Ends a transfer under way (its command rejects) and waits for the worker.
  ~UpdaterCommands();

  void check(host::Invocation invocation);
  void download(host::Invocation invocation);
  void install(host::Invocation invocation);
  void download_and_install(host::Invocation invocation);

 private:
  using Job = std::function<void(std::stop_token)>;
  void post(Job job) CORVANE_EXCLUDES(jobs_lock_);
  void run_jobs(std::stop_token stop) CORVANE_EXCLUDES(jobs_lock_);

  // Only the worker calls these.
  void run_check(host::Invocation& invocation, std::stop_token stop);
  void run_download(host::Invocation& invocation, bool and_install, std::stop_token stop);
  void run_install(host::Invocation& invocation);
  [[nodiscard]] std::expected<Release, std::string> offered_release(const Json& arguments, const char* command) const;

  Updater updater_;
  Emitter emit_;

  // Worker-only state (no lock needed): the latest offer and the verified download.
  std::uint64_t next_rid_ = 1;
  std::optional<std::pair<std::uint64_t, Release>> offer_;
  std::optional<std::pair<std::uint64_t, VerifiedUpdate>> downloaded_;

  Mutex jobs_lock_{LockRank::innermost};  // never held while a job runs
  std::condition_variable jobs_ready_;    // a job queued, or the worker asked to stop
  std::deque<Job> jobs_ CORVANE_GUARDED_BY(jobs_lock_);
  std::jthread worker_;  // last: started after, and stopped before, everything above
};

}  // namespace corvane::updater
