#pragma once
// An error as a value: the kind of failure, which code decides on, and the sentence the user
// reads, which code only passes on (never compares). Each layer builds its sentences in one
// place (the bridge's in bridge/studio_errors.hpp).
#include <iosfwd>
#include <string>

namespace corvane {

enum class ErrorKind {
  start_failed,  // a program, or the session with it, could not be started
  not_found,     // what was asked for does not exist (a program, a path in pasted text)
  exited,        // the peer ended, or its link went down, before it answered
  timed_out,     // no answer within the time limit
  refused,       // the input, or the peer's answer, is not acceptable
  io,            // reading or writing a file failed
};

struct Error {
  ErrorKind kind;
  std::string sentence;

  friend bool operator==(const Error&, const Error&) = default;
};

// The kind's name and the sentence, for logs and test failures.
std::ostream& operator<<(std::ostream& out, const Error& error);
std::ostream& operator<<(std::ostream& out, ErrorKind kind);

}  // namespace corvane
