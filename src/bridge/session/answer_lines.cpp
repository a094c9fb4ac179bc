#include "bridge/session/answer_lines.hpp"

#include <cstring>
#include <string>

#include "bridge/studio_errors.hpp"
#include "common/text.hpp"

namespace corvane::bridge {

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

// A cursor over a line for peek_answer_id. It checks the structure only as far as telling the
// outermost members apart needs: a line it passes may still be no JSON.
class Glance {
 public:
  enum class Step { ok, broken, too_deep };

  explicit Glance(std::string_view line) : at_(line.data()), end_(line.data() + line.size()) {}

  void skip_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }
  bool at_end() const { return at_ == end_; }
  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }
  const char* position() const { return at_; }

  // After an opening quote: moves past the closing one. `escaped` (when given) tells whether
  // the string holds a backslash.
  bool skip_string(bool* escaped = nullptr) {
    const char* const start = at_;
    for (;;) {
      const auto* quote = static_cast<const char*>(std::memchr(at_, '"', static_cast<std::size_t>(end_ - at_)));
      if (quote == nullptr) return false;
      const char* run = quote;
      while (run > start && run[-1] == '\\') --run;
      at_ = quote + 1;
      if ((quote - run) % 2 == 0) break;  // not escaped by the backslashes before it
    }
    if (escaped != nullptr) {
      *escaped = std::memchr(start, '\\', static_cast<std::size_t>(at_ - 1 - start)) != nullptr;
    }
    return true;
  }

  // The digits of a plain unsigned integer at the cursor, when the value there is one that
  // fits in 64 bits (a fraction or exponent makes it floating point); the cursor moves past
  // the digits only.
  std::optional<std::uint64_t> take_unsigned() {
    if (at_ == end_ || *at_ < '0' || *at_ > '9') return std::nullopt;
    std::uint64_t value = 0;
    bool overflow = false;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
      const auto digit = static_cast<std::uint64_t>(*at_ - '0');
      if (value > (UINT64_MAX - digit) / 10) overflow = true;
      value = value * 10 + digit;
      ++at_;
    }
    if (overflow) return std::nullopt;
    if (at_ < end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return std::nullopt;
    return value;
  }

  // Moves past one value whose container sits at `depth`.
  Step skip_value(std::size_t depth) {
    if (at_ == end_) return Step::broken;
    if (take('"')) return skip_string() ? Step::ok : Step::broken;
    if (*at_ == '{' || *at_ == '[') {
      std::size_t open = 0;
      while (at_ < end_) {
        const char c = *at_++;
        if (c == '"') {
          if (!skip_string()) return Step::broken;
        } else if (c == '{' || c == '[') {
          if (depth + ++open > json_depth_limit) return Step::too_deep;
        } else if (c == '}' || c == ']') {
          if (--open == 0) return Step::ok;
        }
      }
      return Step::broken;
    }
    // A number, true, false or null: up to what follows it.
    while (at_ < end_ && *at_ != ',' && *at_ != '}' && *at_ != ']' && *at_ != ' ' && *at_ != '\t' && *at_ != '\n' &&
           *at_ != '\r') {
      ++at_;
    }
    return Step::ok;
  }

 private:
  const char* at_;
  const char* const end_;
};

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
    return RoutedAnswer{*id, std::unexpected(answer_too_deep()), std::nullopt, std::nullopt};
  }
  const auto id = routable_answer_id(*parsed);
  if (!id) return std::nullopt;
  return RoutedAnswer{*id, std::move(*parsed), std::nullopt, std::nullopt};
}

AnswerPeek peek_answer_id(std::string_view line) {
  using Kind = AnswerPeek::Kind;
  // No JSON text holds a NUL byte (parse_json refuses one anywhere), and a line with one is
  // no answer, whatever else it holds.
  if (line.find('\0') != std::string_view::npos) return {};
  // Bytes that are not UTF-8 change no structure: reading whole turns them into U+FFFD, which
  // is never a quote, a bracket or part of "id" or "method".
  Glance glance(line);
  glance.skip_space();
  if (!glance.take('{')) return {};
  std::optional<std::uint64_t> id;
  bool has_method = false;
  glance.skip_space();
  if (glance.take('}')) return {};  // no members
  for (;;) {
    glance.skip_space();
    if (!glance.take('"')) return {};
    const char* const name_start = glance.position();
    bool escaped = false;
    if (!glance.skip_string(&escaped)) return {};
    if (escaped) return {Kind::unsure, 0};
    const std::string_view name(name_start, static_cast<std::size_t>(glance.position() - 1 - name_start));
    glance.skip_space();
    if (!glance.take(':')) return {};
    glance.skip_space();
    if (name == "id") id = glance.take_unsigned();  // the last "id" counts, as when read whole
    if (name == "method") has_method = true;
    switch (glance.skip_value(1)) {
      case Glance::Step::ok: break;
      case Glance::Step::broken: return {};
      case Glance::Step::too_deep: return {Kind::unsure, 0};
    }
    glance.skip_space();
    if (glance.take(',')) continue;
    if (glance.take('}')) break;
    return {};
  }
  glance.skip_space();
  if (!glance.at_end() || has_method || !id) return {};
  return {Kind::answer, *id};
}

namespace {

template <typename Line>
std::optional<RoutedAnswer> route(Line&& line) {
  const AnswerPeek peek = peek_answer_id(line);
  switch (peek.kind) {
    case AnswerPeek::Kind::none: return std::nullopt;
    case AnswerPeek::Kind::unsure: return read_answer(line);
    case AnswerPeek::Kind::answer: break;
  }
  return RoutedAnswer{peek.id, Json(), std::string(std::forward<Line>(line)), std::nullopt};
}

}  // namespace

std::optional<RoutedAnswer> route_answer(std::string_view line) { return route(line); }

std::optional<RoutedAnswer> route_answer(std::string&& line) { return route(std::move(line)); }

}  // namespace corvane::bridge
