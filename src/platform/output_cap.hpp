#pragma once
// The cap on what a run keeps of a program's output, the same for each system's runner.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::platform {

// Appends to `kept` what `limit` leaves room for; false when `bytes` went past it.
inline bool keep_within(std::string& kept, std::string_view bytes, std::size_t limit) {
  const std::size_t room = limit - std::min(limit, kept.size());
  kept.append(bytes.substr(0, room));
  return bytes.size() <= room;
}

}  // namespace corvane::platform
