/*
 * Runs several SingleInstance objects on one folder and id to play launches of the same program.
 * The first to acquire becomes the running instance and answers from the default main context. A
 * peer that needs an answer therefore runs on another thread while the test thread pumps that
 * context. The outcomes checked are first, forwarded and unguarded.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/single_instance.hpp"

namespace corvane::shell {
namespace {

// Declared first in each test, so it is destroyed last and the folder outlives the instances using
// it.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer.
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-si-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

// Runs the default main context until `done` is ready (the running instance serves there).
template <class T>
T pump_until(std::future<T>& done) {
  // The zero wait only polls. Blocking here would stop the context, and a peer waiting for its
  // answer would never finish. FALSE keeps the iteration from blocking too, so the future is
  // checked again even when no event arrives.
  while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done.get();
}

TEST(SingleInstance, SecondLaunchHandsOverArgumentsAndWaitsForTheCallback) {
  TempFolder dir;
  SingleInstance first(dir.path, "com.corvane.test");
  std::vector<std::vector<std::string>> seen;
  std::string seen_cwd;
  ASSERT_EQ(first.acquire({"corvane"}, "/", [&](const std::vector<std::string>& args, const std::string& cwd) {
    seen.push_back(args);
    seen_cwd = cwd;
  }), SingleInstance::Outcome::first);

  // Quotes, "=", "&" and non-ASCII bytes must survive the trip between the instances unchanged.
  const std::vector<std::string> args{"/opt/corvane", "robloxdev://oauth/callback?code=1&state=\"x\"", "ünï"};
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other(dir.path, "com.corvane.test");
    // This callback belongs to the launch that hands over, so any call to it fails the test.
    return other.acquire(args, "/home/someone", [](auto&, auto&) { ADD_FAILURE() << "not the running instance"; });
  });
  EXPECT_EQ(pump_until(second), SingleInstance::Outcome::forwarded);
  // Stops the test when nothing arrived, before seen[0] is read.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], args);
  EXPECT_EQ(seen_cwd, "/home/someone");
}

TEST(SingleInstance, OversizedLaunchIsNotTaken) {
  TempFolder dir;
  SingleInstanceLimits limits;
  limits.max_message = 1024;
  SingleInstance first(dir.path, "com.corvane.test", limits);
  int calls = 0;
  ASSERT_EQ(first.acquire({"corvane"}, "/", [&](auto&, auto&) { ++calls; }), SingleInstance::Outcome::first);
  // A peer that ignores the limit: writes far more than the limit without a line end.
  auto flood = std::async(std::launch::async, [&] {
    GSocketClient* client = g_socket_client_new();
    GSocketAddress* address = g_unix_socket_address_new(first.socket_path().c_str());
    GSocketConnection* c = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    // 64 * 1024 is 65536 bytes, 64 times the limit of 1024.
    const std::string junk(64 * 1024, 'a');
    // The result is ignored because the other side may close before all the bytes are written.
    if (c) g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(c)), junk.data(), junk.size(), nullptr,
                                     nullptr, nullptr);
    char answer[8];
    gsize got = 0;
    // Returns at eight bytes, at end of stream or on an error; got then holds the number of bytes
    // received.
    if (c) g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(c)), answer, sizeof answer, &got, nullptr,
                                   nullptr);
    if (c) g_object_unref(c);
    g_object_unref(address);
    g_object_unref(client);
    return got;
  });
  EXPECT_EQ(pump_until(flood), 0u);  // closed without the "taken" answer
  EXPECT_EQ(calls, 0);
}

TEST(SingleInstance, LockHeldButNobodyListeningRunsUnguarded) {
  TempFolder dir;
  SingleInstanceLimits limits;
  // Nothing pumps the context during the second acquire, which runs on this same thread, so a
  // short retry time keeps the test quick.
  limits.connect_retry = std::chrono::milliseconds(100);
  SingleInstance first(dir.path, "com.corvane.test", limits);
  ASSERT_EQ(first.acquire({"corvane"}, "/", [](auto&, auto&) {}), SingleInstance::Outcome::first);
  // Takes away the way to reach the first instance while it still holds its lock.
  std::filesystem::remove(first.socket_path());
  SingleInstance second(dir.path, "com.corvane.test", limits);
  EXPECT_EQ(second.acquire({"corvane"}, "/", [](auto&, auto&) {}), SingleInstance::Outcome::unguarded);
}

TEST(SingleInstance, LeftoverSocketOfAnEndedInstanceIsReplaced) {
  TempFolder dir;
  { std::ofstream(dir.path / "com.corvane.test.sock") << "stale"; }
  // No instance holds the lock, so the file left behind must not count as a running one.
  SingleInstance first(dir.path, "com.corvane.test");
  EXPECT_EQ(first.acquire({"corvane"}, "/", [](auto&, auto&) {}), SingleInstance::Outcome::first);
  // The object stays in scope to the end of the test, so the explicit release is what lets next
  // become first.
  first.release();
  SingleInstance next(dir.path, "com.corvane.test");
  EXPECT_EQ(next.acquire({"corvane"}, "/", [](auto&, auto&) {}), SingleInstance::Outcome::first);
}

}  // namespace
}  // namespace corvane::shell
