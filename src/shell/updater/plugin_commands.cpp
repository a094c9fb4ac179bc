#include "shell/updater/plugin_commands.hpp"

#include <utility>

#include "host/command_args.hpp"

namespace corvane::updater {
namespace {

// The page's arguments must be an object (or absent); `rid`, when given, a whole number.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, std::string> rid_argument(const Json& arguments,
                                                                                    const char* command) {
  if (!arguments.is_null() && !arguments.is_object())
    return std::unexpected(std::string("invalid args for command ") + command + ": expected an object");
  return host::CommandArgs(command, arguments).optional_unsigned("rid");
}

Json channel_argument(const Json& arguments) {
  if (!arguments.is_object()) return nullptr;
  const auto it = arguments.find("onEvent");
  return it == arguments.end() ? Json(nullptr) : *it;
}

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

Json download_event_payload(const DownloadEvent& event, const Json& channel) {
  Json payload = Json::object();
  if (!channel.is_null()) payload["channel"] = channel;
  switch (event.kind) {
    case DownloadEvent::Kind::Started: {
      Json data = Json::object();
      if (event.content_length) data["contentLength"] = *event.content_length;
      payload["event"] = "Started";
      payload["data"] = std::move(data);
      break;
    }
    case DownloadEvent::Kind::Progress:
      payload["event"] = "Progress";
      payload["data"] = Json{{"chunkLength", event.chunk_length}};
      break;
    case DownloadEvent::Kind::Finished: payload["event"] = "Finished"; break;
  }
  return payload;
}

UpdaterCommands::UpdaterCommands(UpdaterSettings settings, Emitter emit)
    : updater_(std::move(settings)),
      emit_(std::move(emit)),
      worker_([this](std::stop_token stop) { run_jobs(std::move(stop)); }) {}

UpdaterCommands::~UpdaterCommands() {
  worker_.request_stop();
  worker_.join();
  // Jobs never started reject through their responders as they are dropped here.
}

void UpdaterCommands::post(Job job) {
  {
    const MutexLock lock(jobs_lock_);
    jobs_.push_back(std::move(job));
  }
  jobs_ready_.notify_one();
}

void UpdaterCommands::run_jobs(std::stop_token stop) {
  // The lock is taken before the wake-up, so a stop cannot fall between the worker's look at
  // it and its wait.
  const std::stop_callback wake(stop, [this] {
    { const MutexLock lock(jobs_lock_); }
    jobs_ready_.notify_all();
  });
  while (true) {
    Job job;
    {
      MutexLock lock(jobs_lock_);
      while (jobs_.empty()) {
        if (stop.stop_requested()) return;
        lock.wait(jobs_ready_);
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(stop);
  }
}

void UpdaterCommands::check(host::Invocation invocation) {
  post([this, inv = std::make_shared<host::Invocation>(std::move(invocation))](std::stop_token stop) {
    run_check(*inv, std::move(stop));
  });
}

void UpdaterCommands::download(host::Invocation invocation) {
  post([this, inv = std::make_shared<host::Invocation>(std::move(invocation))](std::stop_token stop) {
    run_download(*inv, false, std::move(stop));
  });
}

void UpdaterCommands::download_and_install(host::Invocation invocation) {
  post([this, inv = std::make_shared<host::Invocation>(std::move(invocation))](std::stop_token stop) {
    run_download(*inv, true, std::move(stop));
  });
}

void UpdaterCommands::install(host::Invocation invocation) {
  post([this, inv = std::make_shared<host::Invocation>(std::move(invocation))](std::stop_token) { run_install(*inv); });
}

void UpdaterCommands::run_check(host::Invocation& invocation, std::stop_token stop) {
  auto offered = updater_.check(std::move(stop));
  if (!offered) return invocation.responder.reject(offered.error());
  if (!offered->has_value()) return invocation.responder.resolve(nullptr);
  const Release& release = **offered;
  const std::uint64_t rid = next_rid_++;
  Json answer{
      {"rid", rid},
      {"version", release.version},
      {"currentVersion", updater_.settings().current_version},
      {"date", text_or_null(release.pub_date)},
      {"body", text_or_null(release.notes)},
  };
  offer_.emplace(rid, release);
  invocation.responder.resolve(std::move(answer));
}

std::expected<Release, std::string> UpdaterCommands::offered_release(const Json& arguments, const char* command) const {
  const auto rid = rid_argument(arguments, command);
  if (!rid) return std::unexpected(rid.error());
  if (!offer_) return std::unexpected(std::string("No update is available; check for updates first"));
  if (*rid && **rid != offer_->first) {
    return std::unexpected(std::string("That update is no longer offered; check for updates again"));
  }
  return offer_->second;
}

void UpdaterCommands::run_download(host::Invocation& invocation, bool and_install, std::stop_token stop) {
  const auto release = offered_release(invocation.arguments, and_install ? "download_and_install" : "download");
  if (!release) return invocation.responder.reject(release.error());
  const std::uint64_t rid = offer_->first;
  const Json channel = channel_argument(invocation.arguments);
  const DownloadListener listener = [&](const DownloadEvent& event) {
    if (emit_) emit_(kDownloadProgressEvent, download_event_payload(event, channel));
  };
  auto update = updater_.download(*release, listener, std::move(stop));
  if (!update) return invocation.responder.reject(update.error());
  if (and_install) {
    if (auto installed = updater_.install(*update); !installed) {
      return invocation.responder.reject(installed.error());
    }
    downloaded_.reset();
  } else {
    downloaded_.emplace(rid, std::move(*update));
  }
  invocation.responder.resolve(nullptr);
}

void UpdaterCommands::run_install(host::Invocation& invocation) {
  const auto rid = rid_argument(invocation.arguments, "install");
  if (!rid) return invocation.responder.reject(rid.error());
  if (!downloaded_ || (*rid && **rid != downloaded_->first)) {
    return invocation.responder.reject("No verified update has been downloaded; download it first");
  }
  if (auto installed = updater_.install(downloaded_->second); !installed) {
    return invocation.responder.reject(installed.error());
  }
  downloaded_.reset();
  invocation.responder.resolve(nullptr);
}

}  // namespace corvane::updater
