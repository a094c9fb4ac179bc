#pragma once
// Helpers of the Windows tests: running a program to its end with its output read, and the
// registry as wine's own reg.exe writes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/win32/handles.hpp"

namespace corvane::windows_test {

using namespace std::chrono_literals;

struct Finished {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Starts `program` with `args`, reads both streams to their end and waits for it.
inline Finished run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto child = platform::ChildProcess::spawn(std::filesystem::absolute(program), args);
  if (!child) {
    ADD_FAILURE() << "could not start " << program << ": " << child.error().message;
    return {};
  }
  child->take_stdin().close();
  const auto read_all = [](platform::PipeEnd end) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const auto got = end.read_some(buffer);
      if (!got || *got == 0) return bytes;
      bytes.append(buffer, *got);
    }
  };
  Finished done;
  std::thread errors([&] { done.err = read_all(child->take_stderr()); });
  done.out = read_all(child->take_stdout());
  errors.join();
  done.exit_code = child->wait()->code.value_or(-1);
  return done;
}

// Runs the system's reg.exe (wine's own) with `args`; true when it succeeded.
inline bool reg(const std::vector<std::string>& args) {
  const auto done = run_to_end(platform::win32::system_folder() / L"reg.exe", args);
  EXPECT_EQ(done.exit_code, 0) << done.out << done.err;
  return done.exit_code == 0;
}

// Whether a process with this id is still running.
inline bool running(DWORD pid) {
  const platform::win32::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process.valid() && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

using corvane::testing::eventually;

}  // namespace corvane::windows_test
