#include "bridge/pipe_threads.hpp"

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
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

void child_exit_loop(platform::ExitWatch watch, std::shared_ptr<GuardedChild> child,
                     std::shared_ptr<PendingTable> pending, std::chrono::milliseconds grace) {
  if (!watch.wait()) return;
  platform::ChildPipes pipes;
  {
    std::lock_guard guard(child->lock);
    pipes = child->process.pipes();
    (void)child->process.kill();
  }
  platform::end_pipe_holders(pipes);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard guard(pending->lock);
      if (!pending->entries) return;  // the reader saw the end and has done the rest
    }
    std::this_thread::sleep_for(exit_poll_interval);
  }
  take_pending_out(*pending);
}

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

namespace {

// Reads only the outermost object of a line that is too deep to build: whether it has a
// `method` and the `id` it carries. The library's event parser keeps its nesting on the
// heap, so any depth is safe here.
class OutermostMembers final : public nlohmann::json_sax<Json> {
 public:
  bool is_object = false;
  bool has_method = false;
  std::optional<std::uint64_t> id;

  bool null() override { return scalar(false, 0); }
  bool boolean(bool) override { return scalar(false, 0); }
  bool number_integer(number_integer_t) override { return scalar(false, 0); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(true, value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(false, 0); }
  bool string(string_t&) override { return scalar(false, 0); }
  bool binary(binary_t&) override { return scalar(false, 0); }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      key_ = name;
      if (name == "method") has_method = true;
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool scalar(bool is_unsigned, std::uint64_t value) {
    if (depth_ == 1 && key_ == "id") id = is_unsigned ? std::optional<std::uint64_t>(value) : std::nullopt;
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0) is_object = object;
    if (depth_ == 1 && key_ == "id") id.reset();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  std::string key_;
};

// The id of a line too deep to read whole, when the line is otherwise an answer worth
// routing.
std::optional<std::uint64_t> id_of_deep_answer(std::string_view line) {
  OutermostMembers members;
  if (!Json::sax_parse(line.begin(), line.end(), &members)) return std::nullopt;
  if (!members.is_object || members.has_method) return std::nullopt;
  return members.id;
}

// Takes the entry for `id` out of the table, if it is there.
std::optional<AnswerSender> take_entry(PendingTable& pending, std::uint64_t id) {
  if (!pending.entries) return std::nullopt;
  const auto entry = pending.entries->find(id);
  if (entry == pending.entries->end()) return std::nullopt;
  AnswerSender sender = std::move(entry->second);
  pending.entries->erase(entry);
  return sender;
}

}  // namespace

std::string answer_too_deep_text() {
  return "StudioMCP's answer is nested more than " + std::to_string(json_depth_limit) + " levels deep";
}

void route_line(std::string_view raw_line, PendingTable& pending) {
  // Bytes that are not UTF-8 become U+FFFD, so an answer with a stray byte still arrives.
  std::string decoded;
  std::string_view line = raw_line;
  if (!is_valid_utf8(raw_line)) {
    decoded = lossy_utf8(raw_line);
    line = decoded;
  }
  auto parsed = parse_json(line);
  if (!parsed) {
    // An answer too deep to keep still ends its request at once, with a reason.
    if (parsed.error().kind != JsonError::Kind::too_deep) return;
    const auto id = id_of_deep_answer(line);
    if (!id) return;
    std::lock_guard guard(pending.lock);
    if (auto sender = take_entry(pending, *id)) (void)sender->fail(answer_too_deep_text());
    return;
  }
  Json value = std::move(*parsed);
  const auto id = routable_answer_id(value);
  if (!id) return;
  std::lock_guard guard(pending.lock);
  auto sender = take_entry(pending, *id);
  if (!sender) return;
  // Delivered under the lock: a waiter that times out now either finds its entry gone and
  // the answer in its channel, or removed the entry first and this line was dropped.
  (void)sender->send(std::move(value));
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
