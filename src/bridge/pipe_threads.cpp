#include "bridge/pipe_threads.hpp"

#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bridge/studio_errors.hpp"
#include "common/text.hpp"

namespace corvane::bridge {

void stderr_tail_loop(platform::PipeEnd pipe, std::shared_ptr<StderrTail> tail) {
  std::array<char, stderr_read_size> buffer{};
  for (;;) {
    auto n = pipe.read_some(buffer);
    if (!n || *n == 0) break;
    // Each piece decodes by itself: a character split between reads becomes U+FFFD.
    tail->append(lossy_utf8(std::string_view(buffer.data(), *n)));
  }
}

void child_exit_loop(platform::ExitWatch watch, std::shared_ptr<SessionChild> child,
                     std::shared_ptr<PendingTable> pending, std::chrono::milliseconds grace) {
  if (!watch.wait()) return;
  child->end();
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!pending->is_open()) return;  // the reader saw the end and has done the rest
    std::this_thread::sleep_for(exit_poll_interval);
  }
  pending->close();
}

void stdin_writer_loop(std::shared_ptr<platform::PipeEnd> pipe, LineReceiver lines, std::shared_ptr<WriteClock> clock,
                       std::shared_ptr<PendingTable> pending) {
  std::vector<std::string> batch;
  while (lines.next_batch(batch)) {
    clock->start(std::chrono::steady_clock::now());
    const auto written = pipe->write_gathered(batch);
    clock->stop();
    batch.clear();  // keeps its buffer for the next batch
    lines.done_writing();
    if (!written) {
      pending->close();
      break;
    }
  }
  // The receiving end goes first (after any direct write in progress), so that no put lands
  // after the pipe closed; then StudioMCP sees end of file.
  { LineReceiver gone = std::move(lines); }
  pipe->close();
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

}  // namespace

std::optional<RoutedAnswer> read_answer(std::string_view raw_line) {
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
    if (parsed.error().kind != JsonError::Kind::too_deep) return std::nullopt;
    const auto id = id_of_deep_answer(line);
    if (!id) return std::nullopt;
    return RoutedAnswer{*id, std::unexpected(answer_too_deep()), std::nullopt};
  }
  const auto id = routable_answer_id(*parsed);
  if (!id) return std::nullopt;
  return RoutedAnswer{*id, std::move(*parsed), std::nullopt};
}

void deliver_answers(std::vector<RoutedAnswer>& answers, PendingTable& pending) {
  if (answers.empty()) return;
  pending.claim(answers);
  // Outside the table's lock. A waiter that times out meanwhile finds its entry gone and
  // waits for this outcome, which comes at once.
  for (RoutedAnswer& answer : answers) {
    if (!answer.waiter) continue;
    if (answer.outcome) {
      (void)answer.waiter->send(std::move(*answer.outcome));
    } else {
      (void)answer.waiter->fail(std::move(answer.outcome.error()));
    }
  }
  answers.clear();  // keeps its buffer for the next read
}

void route_line(std::string_view line, PendingTable& pending) {
  std::vector<RoutedAnswer> answers;
  if (auto answer = read_answer(line)) answers.push_back(std::move(*answer));
  deliver_answers(answers, pending);
}

void stdout_reader_loop(platform::PipeEnd pipe, std::shared_ptr<PendingTable> pending) {
  std::vector<char> buffer(stdout_read_size);
  std::string line;  // the part of a line that began in an earlier read
  std::vector<RoutedAnswer> answers;  // the answers of one read, delivered together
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
      std::optional<RoutedAnswer> answer;
      if (line.empty()) {
        answer = read_answer(rest.substr(0, length));
      } else {
        line.append(rest.substr(0, length));
        answer = read_answer(line);
        line.clear();
        if (line.capacity() > (std::size_t{1} << 20)) line.shrink_to_fit();  // after a huge answer
      }
      if (answer) answers.push_back(std::move(*answer));
      rest.remove_prefix(length + 1);
    }
    deliver_answers(answers, *pending);  // every line of this read routed, then the waiters woken
  }
  // A last line without a line feed still counts.
  if (ended_cleanly && !line.empty()) route_line(line, *pending);
  line = std::string();
  buffer = std::vector<char>();
  pipe.close();
  pending->close();
}

}  // namespace corvane::bridge
