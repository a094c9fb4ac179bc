#pragma once
// Running a system program to read what it prints (the process and registry queries of
// StudioMCP discovery). The program is found as system programs are found: here in the
// absolute folders of PATH, never the working or program folder. Standard input reads as
// empty; standard output and standard error are read together, so a program that fills one
// of them cannot stall on the other.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

struct CapturedOutput {
  std::string standard_output;  // the bytes as written; standard error is dropped
  // The time limit passed: the program and its process group were killed, the output is
  // partial.
  bool timed_out = false;
  // The program printed more than the output limit: it and its process group were killed
  // when that was seen, and the output is its first `output_limit` bytes.
  bool output_full = false;
};

// Runs `program` with `arguments` (each passed as one argument) and waits until it has ended
// and both streams are closed, `limit` has passed, or it has printed more than `output_limit`
// bytes on standard output (standard error is read and dropped, whatever its size). The exit
// status is not used. Fails only when the program cannot be found or started; the error is
// the system's text.
[[nodiscard]] std::expected<CapturedOutput, std::string> run_and_capture(std::string_view program,
                                                                         const std::vector<std::string>& arguments,
                                                                         std::chrono::milliseconds limit,
                                                                         std::size_t output_limit);

// The executable a system program name stands for. Programs here carry no extension, so a
// Windows name such as "reg.exe" is also looked for without its ".exe".
std::optional<std::filesystem::path> find_system_program(std::string_view name);

}  // namespace corvane::platform
