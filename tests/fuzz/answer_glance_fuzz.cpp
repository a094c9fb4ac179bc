// StudioMCP's output lines come from outside, and the reader routes most of them by a glance
// at their outermost members. Whatever the bytes, the glance must agree with reading the line
// whole: "no answer" only for a line that is none, and an answer's id only as the line has it.
// A line that holds a NUL byte anywhere is no JSON, so neither may take it for an answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/session/answer_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::bridge;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const AnswerPeek peek = peek_answer_id(line);
  const auto whole = read_answer(line);
  if (line.find('\0') != std::string_view::npos && (peek.kind != AnswerPeek::Kind::none || whole)) __builtin_trap();
  if (peek.kind == AnswerPeek::Kind::unsure) return 0;
  if (peek.kind == AnswerPeek::Kind::none && whole) __builtin_trap();
  if (peek.kind == AnswerPeek::Kind::answer && whole && whole->id != peek.id) __builtin_trap();
  return 0;
}
