#pragma once
// One running instance per user. The first launch holds a lock file and listens on a Unix
// socket in the user's runtime folder; a later launch hands its arguments and working
// directory over that socket, waits until the running instance has taken them, and exits 0.
// Only a peer of the same user is served, and a forwarded launch is at most kMaxMessage bytes.
#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::shell {

struct SingleInstanceLimits {
  std::size_t max_message = 64 * 1024;
  std::chrono::milliseconds connect_retry{1000};  // while the first instance is still starting
  std::chrono::milliseconds answer_wait{10000};   // for the running instance to take a launch
};

class SingleInstance {
 public:
  using OnSecondInstance = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

  // `name` prefixes the lock and socket files (the application identifier).
  SingleInstance(std::filesystem::path folder, std::string name, SingleInstanceLimits limits = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Outcome { first, forwarded, unguarded };

  // Becomes the running instance, or forwards this launch to it. `unguarded`: another
  // instance holds the lock but cannot be reached, so this one runs without the guard.
  Outcome acquire(const std::vector<std::string>& args, const std::string& cwd, OnSecondInstance callback);

  // Stops listening and lets the lock go (before a restart starts the next instance).
  void release();

  std::filesystem::path socket_path() const;

 private:
  bool forward(const std::vector<std::string>& args, const std::string& cwd);
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection, GObject* source,
                              gpointer self);

  std::filesystem::path folder_;
  std::string name_;
  SingleInstanceLimits limits_;
  int lock_fd_ = -1;
  GSocketService* service_ = nullptr;
  OnSecondInstance callback_;
};

// The folder for the lock and socket: $XDG_RUNTIME_DIR, else GLib's fallback for it.
std::filesystem::path runtime_folder();

}  // namespace corvane::shell
