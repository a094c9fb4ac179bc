#include "common/error.hpp"

#include <ostream>

namespace corvane {

std::ostream& operator<<(std::ostream& out, ErrorKind kind) {
  switch (kind) {
    case ErrorKind::start_failed: return out << "start failed";
    case ErrorKind::not_found: return out << "not found";
    case ErrorKind::exited: return out << "exited";
    case ErrorKind::timed_out: return out << "timed out";
    case ErrorKind::refused: return out << "refused";
    case ErrorKind::io: return out << "I/O";
  }
  return out << "unknown";
}

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.kind << ": " << error.sentence; }

}  // namespace corvane
