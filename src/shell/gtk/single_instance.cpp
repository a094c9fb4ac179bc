/*
 * Decides whether a launch becomes the running instance or passes its arguments to one that
 * already runs. acquire tries an exclusive file lock: the winner binds a Unix socket and serves it
 * from the main loop, the loser goes to forward, which sends one line of JSON and blocks for a
 * fixed answer. On the serving side on_incoming checks the peer's user, on_read gathers bytes in a
 * Reception up to a newline, and handle_message calls the stored callback and answers. The lock
 * alone settles who is first; the socket only carries messages.
 */
#include "shell/gtk/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gunixsocketaddress.h>

#include <memory>
#include <thread>

#include "common/json.hpp"

namespace corvane::shell {

namespace {

template <class T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// The whole answer, compared byte for byte by forward. Both ends use sizeof kTaken - 1, that is 6
// bytes, because the array's seventh byte is the terminating null and is not sent.
constexpr char kTaken[] = "taken\n";

// One forwarded launch being read from its connection, on the main thread.
struct Reception {
  GSocketConnection* connection;
  SingleInstance::OnSecondInstance* callback;
  std::size_t limit;
  std::string data;
  char buffer[4096];
};

// Ends a reception on every path of on_read. Closing without having written the answer is how a
// refused message shows at the other end: forward reads fewer than 6 bytes and returns false.
void finish(Reception* r) {
  g_io_stream_close(G_IO_STREAM(r->connection), nullptr, nullptr);
  g_object_unref(r->connection);
  delete r;
}

void handle_message(Reception* r) {
  auto message = corvane::parse_json(std::string_view(r->data).substr(0, r->data.find('\n')));
  if (!message || !message->is_object() || !(*message)["args"].is_array() || !(*message)["cwd"].is_string()) return;
  std::vector<std::string> args;
  for (const Json& arg : (*message)["args"]) {
    if (!arg.is_string()) return;
    args.push_back(arg.get<std::string>());
  }
  (*r->callback)(args, (*message)["cwd"].get<std::string>());
  // The answer goes out after the callback has returned, so the waiting launch ends only once its
  // arguments have been taken. The early returns above send nothing.
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(r->connection));
  g_output_stream_write_all(out, kTaken, sizeof kTaken - 1, nullptr, nullptr, nullptr);
}

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reception*>(data);
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
  if (got <= 0) {
    finish(r);
    return;
  }
  r->data.append(r->buffer, static_cast<std::size_t>(got));
  // The newline ends the message; bytes after it are ignored. Without one, at most the limit plus
  // one 4096-byte chunk is held before the connection is dropped.
  if (r->data.find('\n') != std::string::npos) {
    handle_message(r);
    finish(r);
  } else if (r->data.size() > r->limit) {
    finish(r);
  } else {
    g_input_stream_read_async(G_INPUT_STREAM(stream), r->buffer, sizeof r->buffer, G_PRIORITY_DEFAULT, nullptr,
                              on_read, r);
  }
}

bool same_user(GSocketConnection* connection) {
  GError* error = nullptr;
  GPtr<GCredentials> creds(g_socket_get_credentials(g_socket_connection_get_socket(connection), &error));
  if (!creds) {
    g_clear_error(&error);
    return false;
  }
  // On failure this yields -1 as a uid_t, which matches no real user, so a peer that cannot be
  // identified is refused.
  const uid_t peer = g_credentials_get_unix_user(creds.get(), &error);
  g_clear_error(&error);
  return peer == getuid();
}

}  // namespace

std::filesystem::path runtime_folder() {
  const char* dir = g_getenv("XDG_RUNTIME_DIR");
  return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::path(g_get_user_runtime_dir());
}

SingleInstance::SingleInstance(std::filesystem::path folder, std::string name, SingleInstanceLimits limits)
    : folder_(std::move(folder)), name_(std::move(name)), limits_(limits) {}

SingleInstance::~SingleInstance() { release(); }

std::filesystem::path SingleInstance::socket_path() const { return folder_ / (name_ + ".sock"); }

SingleInstance::Outcome SingleInstance::acquire(const std::vector<std::string>& args, const std::string& cwd,
                                                OnSecondInstance callback) {
  const std::filesystem::path lock_path = folder_ / (name_ + ".lock");
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The kernel drops this lock when the process ends, even by a crash, so a leftover lock file
  // blocks nobody. LOCK_NB makes a second launch fail here at once instead of waiting.
  if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    return forward(args, cwd) ? Outcome::forwarded : Outcome::unguarded;
  }
  if (lock_fd_ < 0) return Outcome::unguarded;

  // The lock is ours: any socket left behind belongs to an instance that has ended.
  ::unlink(socket_path().c_str());
  callback_ = std::move(callback);
  service_ = g_socket_service_new();
  GPtr<GSocketAddress> address(g_unix_socket_address_new(socket_path().c_str()));
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    g_clear_error(&error);
    g_object_unref(service_);
    service_ = nullptr;
    return Outcome::first;  // still the only instance; later launches just cannot reach it
  }
  ::chmod(socket_path().c_str(), 0600);
  g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_);
  return Outcome::first;
}

gboolean SingleInstance::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* guard = static_cast<SingleInstance*>(self);
  if (!same_user(connection)) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  auto* r = new Reception{G_SOCKET_CONNECTION(g_object_ref(connection)), &guard->callback_,
                          guard->limits_.max_message, {}, {}};
  g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), r->buffer, sizeof r->buffer,
                            G_PRIORITY_DEFAULT, nullptr, on_read, r);
  return TRUE;
}

bool SingleInstance::forward(const std::vector<std::string>& args, const std::string& cwd) {
  const std::string message = to_json_text(Json{{"args", args}, {"cwd", cwd}}) + "\n";
  if (message.size() > limits_.max_message) return false;
  GPtr<GSocketClient> client(g_socket_client_new());
  // The timeout takes whole seconds and 0 would mean no limit, so the wait is rounded up: 10000 ms
  // gives 10, 500 ms gives 1.
  g_socket_client_set_timeout(client.get(),
                              static_cast<guint>(std::chrono::ceil<std::chrono::seconds>(limits_.answer_wait).count()));
  GPtr<GSocketAddress> address(g_unix_socket_address_new(socket_path().c_str()));
  const auto give_up = std::chrono::steady_clock::now() + limits_.connect_retry;
  GPtr<GSocketConnection> connection;
  for (;;) {
    connection.reset(g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, nullptr));
    if (connection || std::chrono::steady_clock::now() >= give_up) break;
    // The running instance holds the lock but may not be listening yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!connection) return false;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
  if (!g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr, nullptr)) return false;
  char answer[sizeof kTaken] = {};
  gsize got = 0;
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
  // Blocks until 6 bytes, the end of the stream or an error; got tells how many arrived, so a
  // short read does not count as taken.
  g_input_stream_read_all(in, answer, sizeof kTaken - 1, &got, nullptr, nullptr);
  return got == sizeof kTaken - 1 && std::string_view(answer, got) == std::string_view(kTaken, got);
}

// Can be called again, as the destructor does after an explicit release, because each handle is
// reset once let go. The socket goes before the lock: the other way round, a new instance could
// bind its socket first and this unlink would remove it.
void SingleInstance::release() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    service_ = nullptr;
    ::unlink(socket_path().c_str());
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace corvane::shell
