#include "bridge/pipe_threads.hpp"

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/text.hpp"

namespace corvane::bridge {

void append_to_tail(std::string& tail, std::string_view text, std::size_t limit) {
  tail.append(text);
  if (tail.size() <= limit) return;
  std::size_t cut = tail.size() - limit;
  while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0u) == 0x80u) ++cut;
  tail.erase(0, cut);
}

void stderr_tail_loop(platform::PipeEnd pipe, std::shared_ptr<StderrTail> tail) {
  std::array<char, stderr_read_size> buffer{};
  for (;;) {
    auto n = pipe.read_some(buffer);
    if (!n || *n == 0) break;
    // Each piece decodes by itself: a character split between reads becomes U+FFFD.
    const std::string text = lossy_utf8(std::string_view(buffer.data(), *n));
    std::lock_guard guard(tail->lock);
    append_to_tail(tail->text, text);
  }
}

namespace {

void take_pending_out(PendingTable& pending) {
  std::optional<std::unordered_map<std::uint64_t, AnswerSender>> entries;
  {
    std::lock_guard guard(pending.lock);
    entries = std::move(pending.entries);
    pending.entries.reset();
  }
  // The senders close outside the lock; each waiter wakes and sees its channel closed.
}

}  // namespace

void stdin_writer_loop(platform::PipeEnd pipe, LineReceiver lines, std::shared_ptr<WriteClock> clock,
                       std::shared_ptr<PendingTable> pending) {
  std::vector<std::string> batch;
  while (lines.next_batch(batch)) {
    {
      std::lock_guard guard(clock->lock);
      clock->started = std::chrono::steady_clock::now();
    }
    const auto written = pipe.write_gathered(batch);
    batch.clear();  // keeps its buffer for the next batch
    {
      std::lock_guard guard(clock->lock);
      clock->started.reset();
    }
    if (!written) {
      take_pending_out(*pending);
      break;
    }
  }
  // `lines` (the receiving end) and `pipe` close here: later puts fail, StudioMCP sees end
  // of file. The receiver goes first so no put lands after the pipe closed.
  { LineReceiver gone = std::move(lines); }
  pipe.close();
}

std::optional<std::uint64_t> routable_answer_id(const Json& value) {
  if (!value.is_object() || value.empty()) return std::nullopt;
  if (value.contains("method")) return std::nullopt;
  const auto id = value.find("id");
  // The reader keeps integers written with digits only as unsigned; "-0" is signed, and
  // "7.0", "1e0" and anything beyond 2^64-1 are floating point.
  if (id == value.end() || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

void route_line(std::string_view line, PendingTable& pending) {
  Json value = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return;
  const auto id = routable_answer_id(value);
  if (!id) return;
  std::lock_guard guard(pending.lock);
  if (!pending.entries) return;
  const auto entry = pending.entries->find(*id);
  if (entry == pending.entries->end()) return;
  AnswerSender sender = std::move(entry->second);
  pending.entries->erase(entry);
  // Delivered under the lock: a waiter that times out now either finds its entry gone and
  // the answer in its channel, or removed the entry first and this line was dropped.
  (void)sender.send(std::move(value));
}

void stdout_reader_loop(platform::PipeEnd pipe, std::shared_ptr<PendingTable> pending) {
  std::vector<char> buffer(stdout_read_size);
  std::string line;  // the part of a line that began in an earlier read
  bool ended_cleanly = false;
  for (;;) {
    auto n = pipe.read_some(buffer);
    if (!n) break;  // read error: the unfinished line is dropped
    if (*n == 0) {
      ended_cleanly = true;
      break;
    }
    std::string_view rest(buffer.data(), *n);
    while (!rest.empty()) {
      const auto* feed = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
      if (!feed) {
        line.append(rest);
        break;
      }
      const auto length = static_cast<std::size_t>(feed - rest.data());
      if (line.empty()) {
        route_line(rest.substr(0, length), *pending);
      } else {
        line.append(rest.substr(0, length));
        route_line(line, *pending);
        line.clear();
        if (line.capacity() > (std::size_t{1} << 20)) line.shrink_to_fit();  // after a huge answer
      }
      rest.remove_prefix(length + 1);
    }
  }
  // A last line without a line feed still counts.
  if (ended_cleanly && !line.empty()) route_line(line, *pending);
  line = std::string();
  buffer = std::vector<char>();
  pipe.close();
  take_pending_out(*pending);
}

}  // namespace corvane::bridge
