// The bridge's pure pieces: the standard-error tail cut, the reader's routing of lines to
// waiting requests, the answer channel, the line queue and the batch launcher command line.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "bridge/bridge_timings.hpp"
#include "bridge/discovery/launch_command.hpp"
#include "bridge/session/answer_channel.hpp"
#include "bridge/session/outgoing_queue.hpp"
#include "bridge/session/pipe_threads.hpp"
#include "bridge/studio_errors.hpp"
#include "common/text.hpp"
#include "platform/process.hpp"

using namespace corvane;
using namespace corvane::bridge;
using namespace std::string_literals;

TEST(StderrTail, KeepsTheLastBytesAndCutsAtACharacterBoundary) {
  const std::string two_byte = "\xC3\xA9";  // é
  struct Case {
    std::string before, appended, expected;
  } cases[] = {
      {"", std::string(1600, 'a'), std::string(1500, 'a')},
      {"", std::string(1500, 'b'), std::string(1500, 'b')},  // exactly the limit: no cut
      {std::string(1000, 'a'), std::string(600, 'b'), std::string(900, 'a') + std::string(600, 'b')},
      // 1,500 bytes beginning with a two-byte character, then one more byte: cut position 1
      // falls inside the character, so both of its bytes go.
      {two_byte + std::string(1498, 'c'), "d", std::string(1498, 'c') + "d"},
      // A three-byte character straddling the cut goes whole.
      {"\xE2\x82\xAC" + std::string(1497, 'e'), "fg", std::string(1497, 'e') + "fg"},
  };
  for (const auto& c : cases) {
    std::string tail = c.before;
    append_to_tail(tail, c.appended);
    EXPECT_EQ(tail, c.expected) << c.before.size() << "+" << c.appended.size();
    EXPECT_EQ(valid_utf8_prefix(tail), tail.size());
  }
}

namespace {

// A pending table with one waiting request per id.
struct Table {
  PendingTable pending;
  std::vector<std::pair<std::uint64_t, AnswerReceiver>> waiters;

  Table(std::initializer_list<std::uint64_t> ids) {
    for (auto id : ids) {
      auto channel = make_answer_channel();
      EXPECT_TRUE(pending.add(id, std::move(channel.sender)));
      waiters.emplace_back(id, std::move(channel.receiver));
    }
  }
  // The answer routed to `id`, if any (a failure counts as none).
  std::optional<Json> taken(std::uint64_t id) {
    auto got = outcome(id);
    if (!got || !*got) return std::nullopt;
    return std::move(**got);
  }
  // What reached the waiter of `id` (routing delivers before it returns), without waiting.
  std::optional<std::expected<Json, Error>> outcome(std::uint64_t id) {
    for (auto& [wid, receiver] : waiters) {
      if (wid != id) continue;
      Json answer;
      Error failure{ErrorKind::refused, {}};
      switch (receiver.wait(std::chrono::steady_clock::now(), answer, failure, answer_reader(pending, id))) {
        case AnswerReceiver::Outcome::answered: return answer;
        case AnswerReceiver::Outcome::failed: return std::unexpected(failure);
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }
};

}  // namespace

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(LineRouting, RoutesOnlyAnswersWithAPlainUnsignedId) {
  enum class Outcome { routed, failed, dropped };
  struct Case {
    std::string line;
    Outcome outcome;
  } cases[] = {
      {R"({"id":7,"jsonrpc":"2.0","result":{}})", Outcome::routed},
      {"{\"id\":7,\"result\":1}\r", Outcome::routed},  // CRLF: the carriage return is white space
      {"  {\"id\":7,\"error\":null}  ", Outcome::routed},
      {R"({"id":7.0,"result":{}})", Outcome::dropped},
      {R"({"id":1e0,"result":{}})", Outcome::dropped},
      {R"({"id":7e0,"result":{}})", Outcome::dropped},
      {R"({"id":-0,"result":{}})", Outcome::dropped},
      {R"({"id":-7,"result":{}})", Outcome::dropped},
      {R"({"id":"7","result":{}})", Outcome::dropped},
      {R"({"id":null,"result":{}})", Outcome::dropped},
      {R"({"result":{}})", Outcome::dropped},
      {R"({"id":7,"method":"notifications/progress"})", Outcome::dropped},  // colliding notification
      {R"({"id":7,"method":null,"result":{}})", Outcome::dropped},
      {R"({"id":7}{"id":7})", Outcome::dropped},  // two objects on one line
      {R"({"id":7} x)", Outcome::dropped},
      {R"([{"id":7}])", Outcome::dropped},
      {"\xEF\xBB\xBF{\"id\":7,\"result\":{}}", Outcome::dropped},  // a byte-order mark is no white space
      // A NUL byte ends no JSON text: inside the document or after it, the line is none.
      {"{\"id\":7,\"result\":{}}\0garbage"s, Outcome::dropped},
      {"{\"id\":7,\"result\":{}}\0"s, Outcome::dropped},
      {"{\"id\":7,\"result\":\"a\0b\"}"s, Outcome::dropped},
      {"{\"result\":"s + nested(100000) + ",\"id\":7}\0"s, Outcome::dropped},
      {"", Outcome::dropped},
      {"7", Outcome::dropped},
      // Invalid UTF-8 is read as U+FFFD: the answer arrives.
      {"{\"id\":7,\"result\":\"\xFF\"}", Outcome::routed},
      {"{\"id\":7,\"result\":\"a\xC3\"}\r", Outcome::routed},
      // Nesting: up to the limit an answer like any other; beyond it, its request fails at once.
      {R"({"id":7,"result":)" + nested(json_depth_limit - 1) + "}", Outcome::routed},
      {R"({"id":7,"result":)" + nested(json_depth_limit) + "}", Outcome::failed},
      {R"({"result":)" + nested(100000) + R"(,"id":7})", Outcome::failed},
      {R"({"id":7,"method":"x","params":)" + nested(100000) + "}", Outcome::dropped},
      {R"({"id":"7","result":)" + nested(100000) + "}", Outcome::dropped},
      {R"({"id":7,"result":)" + nested(100000), Outcome::dropped},  // and not even JSON
      {nested(100000), Outcome::dropped},
  };
  for (const auto& c : cases) {
    Table table{7};
    route_line(c.line, table.pending);
    const auto outcome = table.outcome(7);
    const std::string shown = c.line.substr(0, 80);
    switch (c.outcome) {
      case Outcome::routed:
        ASSERT_TRUE(outcome && *outcome) << shown;
        EXPECT_EQ((**outcome)["id"], 7);
        EXPECT_TRUE(is_valid_utf8(to_json_text(**outcome)));
        break;
      case Outcome::failed:
        ASSERT_TRUE(outcome && !*outcome) << shown;
        EXPECT_EQ(outcome->error(), answer_too_deep());
        break;
      case Outcome::dropped: EXPECT_FALSE(outcome.has_value()) << shown; break;
    }
    EXPECT_EQ(table.pending.waiting() == 1, c.outcome == Outcome::dropped) << shown;
  }
}

TEST(LineRouting, ALineThatTurnsOutNoAnswerLeavesTheRequestWaitingForTheNext) {
  // Each of these looks, at a glance, like the answer to 7, but reading it whole says no.
  for (const std::string first : {R"({"id":7} x)", R"({"id":7}{"id":8})", R"({"id":7,"result":tru})",
                                  R"({"id":7x,"result":1})", R"({"id":7,"result":[1,}})"}) {
    Table table{7};
    route_line(first, table.pending);
    route_line(R"({"id":7,"result":"real"})", table.pending);
    const auto answer = table.taken(7);
    ASSERT_TRUE(answer.has_value()) << first;
    EXPECT_EQ((*answer)["result"], "real") << first;
    EXPECT_EQ(table.pending.waiting(), 0u) << first;
  }
  // The first line that reads as the answer wins; a later one finds no entry.
  Table table{7};
  route_line(R"({"id":7,"result":"first"})", table.pending);
  route_line(R"({"id":7,"result":"second"})", table.pending);
  EXPECT_EQ((*table.taken(7))["result"], "first");
  EXPECT_EQ(table.pending.waiting(), 0u);
}

// Lines that a glance takes for 7's answer come faster than its request reads them: the request
// holds a bounded number unread, the reader reads the rest itself and drops what is no answer,
// and the real answer behind them still arrives.
TEST(LineRouting, ARequestHoldsABoundedNumberOfLinesUnreadAndStillGetsItsAnswer) {
  struct Case {
    std::size_t line_bytes;
    std::size_t lines;
    std::size_t most_held;
  } cases[] = {
      {64, 10000, unread_lines_limit},
      {300 * 1024, 40, unread_bytes_limit / (300 * 1024) + 1},  // the first line counts whatever its size
      {3 << 20, 5, 1},
  };
  for (const auto& c : cases) {
    Table table{7};
    std::string broken = R"({"id":7,"result":{"p":")";
    broken += std::string(c.line_bytes - broken.size() - 13, 'x') + R"("},"z":tru})";
    std::vector<RoutedAnswer> read;
    AnswerBatch batch;
    for (std::size_t i = 0; i < c.lines; ++i) {
      if (auto answer = route_answer(std::string(broken))) read.push_back(std::move(*answer));
      // As reads of the pipe would: sixteen lines a read, the last read before the real answer.
      if (read.size() == 16 || i + 1 == c.lines) deliver_answers(read, table.pending, batch);
    }
    route_line(R"({"id":7,"result":"real"})", table.pending);

    std::size_t handed = 0;
    const auto reader = answer_reader(table.pending, 7);
    Json answer;
    Error failure{ErrorKind::refused, {}};
    const auto outcome = table.waiters[0].second.wait(std::nullopt, answer, failure, [&](std::string_view line) {
      ++handed;
      return reader(line);
    });
    ASSERT_EQ(outcome, AnswerReceiver::Outcome::answered) << c.line_bytes;
    EXPECT_EQ(answer["result"], "real") << c.line_bytes;
    EXPECT_GE(handed, 1u) << c.line_bytes;
    EXPECT_LE(handed, c.most_held) << c.line_bytes;
    EXPECT_EQ(table.pending.waiting(), 0u) << c.line_bytes;
  }
}

// A request whose deadline passes while lines keep coming ends: what it holds at the deadline
// is the last it reads.
TEST(LineRouting, AFloodOfLinesDoesNotHoldARequestPastItsDeadline) {
  Table table{7};
  std::atomic<bool> done{false};
  std::thread flood([&] {
    const std::string broken = R"({"id":7,"result":tru})";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // a flood that ends
    while (!done.load() && std::chrono::steady_clock::now() < until) route_line(broken, table.pending);
  });
  const auto started = std::chrono::steady_clock::now();
  Json answer;
  Error failure{ErrorKind::refused, {}};
  const auto outcome = table.waiters[0].second.wait(started + std::chrono::milliseconds(200), answer, failure,
                                                    answer_reader(table.pending, 7));
  const auto took = std::chrono::steady_clock::now() - started;
  done.store(true);
  flood.join();
  EXPECT_EQ(outcome, AnswerReceiver::Outcome::timed_out);
  EXPECT_LT(took, std::chrono::seconds(5));
}

// Whatever a glance at a line tells, reading it whole agrees: "none" only for lines that are no
// answer, "answer" only with the id the line has when it is JSON.
TEST(LineRouting, AGlanceAtALineAgreesWithReadingItWhole) {
  using Kind = AnswerPeek::Kind;
  struct Case {
    std::string line;
    Kind expected;
  } cases[] = {
      {R"({"id":7,"jsonrpc":"2.0","result":{}})", Kind::answer},
      {" \t{ \"id\" : 7 , \"result\" : [ 1 , { \"id\" : 8 } ] }\r\n", Kind::answer},
      {R"({"result":{"id":8,"method":"x"},"id":7})", Kind::answer},      // only the outermost members count
      {R"({"result":"}{\"id\":8,\"method\":1","id":7})", Kind::answer},  // nor anything inside a string
      {R"({"result":"ends in a backslash \\","id":7})", Kind::answer},
      {R"({"id":"x","id":7})", Kind::answer},  // the last of two ids counts
      {R"({"id":7,"id":"x"})", Kind::none},
      {R"({"id":7,"id":{"a":1}})", Kind::none},
      {R"({"id":0,"result":null})", Kind::answer},
      {R"({"id":18446744073709551615,"result":1})", Kind::answer},
      {R"({"id":18446744073709551616,"result":1})", Kind::none},
      {R"({"id":7.0})", Kind::none},
      {R"({"id":7e1})", Kind::none},
      {R"({"id":7E1})", Kind::none},
      {R"({"id":-7})", Kind::none},
      {R"({"id":null})", Kind::none},
      {R"({"id":true,"result":1})", Kind::none},
      {R"({"id":7,"method":"notifications/progress"})", Kind::none},
      {R"({"method":null,"id":7})", Kind::none},
      {R"({})", Kind::none},
      {R"([{"id":7}])", Kind::none},
      {"\xEF\xBB\xBF{\"id\":7}", Kind::none},
      {"", Kind::none},
      {R"({"id":7)", Kind::none},
      {R"({"id":7,"result":"unterminated})", Kind::none},
      {"{\"id\":7,\"result\":\"\xFF\xC3\"}", Kind::answer},  // not UTF-8: read as U+FFFD
      {R"({"\u0069d":7})", Kind::unsure},                    // a name with an escape: only reading it tells
      {R"({"i\"d":7,"id":8})", Kind::unsure},
      {R"({"id":7,"result":)" + nested(json_depth_limit - 1) + "}", Kind::answer},
      {R"({"id":7,"result":)" + nested(json_depth_limit) + "}", Kind::unsure},
      // A NUL byte anywhere, inside the document or after it, makes the line no JSON.
      {"{\"id\":7} \0 x"s, Kind::none},
      {"{\"id\":7,\"result\":{}}\0"s, Kind::none},
      {"{\"id\":7,\0\"x\":1}"s, Kind::none},
      {"{\"id\":7,\"result\":\"a\0b\"}"s, Kind::none},
      // Broken in ways a glance does not see: reading whole says no answer.
      {R"({"id":7} x)", Kind::none},
      {R"({"id":7,"result":tru})", Kind::answer},
      {R"({"id":07,"result":1})", Kind::answer},
      {R"({"id":7,"result":[}})", Kind::answer},
  };
  for (const auto& c : cases) {
    const std::string shown = c.line.substr(0, 80);
    const AnswerPeek peek = peek_answer_id(c.line);
    EXPECT_EQ(peek.kind, c.expected) << shown;
    const auto whole = read_answer(c.line);
    switch (peek.kind) {
      case Kind::none: EXPECT_FALSE(whole.has_value()) << shown; break;
      case Kind::answer:
        if (whole) {
          EXPECT_EQ(whole->id, peek.id) << shown;
        }
        break;
      case Kind::unsure: break;
    }
  }
}

TEST(LineRouting, IdsSpanTheWholeUnsignedRangeAndUnknownIdsAreDropped) {
  Table table{0, 18446744073709551615ull, 5};
  route_line(R"({"id":0,"result":"zero"})", table.pending);
  route_line(R"({"id":18446744073709551615,"result":"max"})", table.pending);
  route_line(R"({"id":18446744073709551616,"result":"beyond"})", table.pending);
  route_line(R"({"id":6,"result":"unknown"})", table.pending);
  EXPECT_EQ((*table.taken(0))["result"], "zero");
  EXPECT_EQ((*table.taken(18446744073709551615ull))["result"], "max");
  EXPECT_FALSE(table.taken(5).has_value());
  EXPECT_EQ(table.pending.waiting(), 1u);
  // A second answer for an id already answered finds no entry.
  route_line(R"({"id":0,"result":"again"})", table.pending);
  EXPECT_FALSE(table.taken(0).has_value());

  // With the link down nothing is routed.
  table.pending.close();
  route_line(R"({"id":5,"result":"late"})", table.pending);
  EXPECT_FALSE(table.taken(5).has_value());
}

TEST(AnswerChannel, ClosingTheSenderWakesTheWaiter) {
  auto channel = make_answer_channel();
  std::thread closer([sender = std::move(channel.sender)]() mutable { AnswerSender gone = std::move(sender); });
  Json answer;
  Error failure{ErrorKind::refused, {}};
  EXPECT_EQ(channel.receiver.wait(std::nullopt, answer, failure), AnswerReceiver::Outcome::closed);
  closer.join();

  auto timed = make_answer_channel();
  EXPECT_EQ(timed.receiver.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(5), answer, failure),
            AnswerReceiver::Outcome::timed_out);
  EXPECT_TRUE(timed.sender.send(Json{{"id", 1}}));
  EXPECT_FALSE(timed.sender.send(Json{{"id", 2}}));  // one value at most
  EXPECT_EQ(timed.receiver.wait(std::nullopt, answer, failure), AnswerReceiver::Outcome::answered);
  EXPECT_EQ(answer["id"], 1);

  // A failure wakes the waiter like an answer, and is the only thing the channel carries.
  auto refused = make_answer_channel();
  EXPECT_TRUE(refused.sender.fail(answer_too_deep()));
  EXPECT_FALSE(refused.sender.send(Json{{"id", 3}}));
  EXPECT_EQ(refused.receiver.wait(std::nullopt, answer, failure), AnswerReceiver::Outcome::failed);
  EXPECT_EQ(failure, answer_too_deep());
}

TEST(AnswerChannel, OneBatchWakesEverySleeperWithWhatItWasHanded) {
  // Half get an answer read whole, half a line to read themselves; each is woken once, by the
  // batch or by another receiver, and the receivers not asleep find theirs by themselves.
  constexpr int kWaiters = 40;
  std::vector<AnswerChannel> channels;
  for (int i = 0; i < kWaiters; ++i) channels.push_back(make_answer_channel());
  const AnswerReceiver::LineReader read_line = [](std::string_view line) -> std::optional<std::expected<Json, Error>> {
    auto parsed = parse_json(line);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  };
  std::vector<int> got(kWaiters, -1);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      Json answer;
      Error failure{ErrorKind::refused, {}};
      if (channels[static_cast<std::size_t>(i)].receiver.wait(std::nullopt, answer, failure, read_line) ==
          AnswerReceiver::Outcome::answered) {
        got[static_cast<std::size_t>(i)] = answer["n"].get<int>();
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most of them asleep by now
  {
    AnswerBatch batch;
    for (int i = 0; i < kWaiters; ++i) {
      AnswerSender& sender = channels[static_cast<std::size_t>(i)].sender;
      if (i % 2 == 0) {
        EXPECT_TRUE(batch.send(sender, Json{{"n", i}}));
      } else {
        std::string junk = "not JSON";
        std::string line = to_json_text(Json{{"n", i}});
        EXPECT_EQ(batch.hand_line(sender, junk), LineHanded::handed);  // read and dropped: the wait goes on
        EXPECT_EQ(batch.hand_line(sender, line), LineHanded::handed);
      }
    }
  }  // the batch wakes them as it goes
  for (auto& waiter : waiters) waiter.join();
  for (int i = 0; i < kWaiters; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

TEST(LineQueue, ReceiverDrainsAfterTheSenderIsGoneAndPutsFailAfterTheReceiver) {
  using Put = LineSender::Put;
  auto ends = make_line_queue();
  EXPECT_EQ(ends.sender.put("a\n"), Put::queued);
  EXPECT_EQ(ends.sender.put("b\n"), Put::queued);
  { LineSender gone = std::move(ends.sender); }
  std::vector<std::string> batch;
  EXPECT_TRUE(ends.receiver.next_batch(batch));  // every waiting line at once, in order
  EXPECT_EQ(batch, (std::vector<std::string>{"a\n", "b\n"}));
  batch.clear();
  ends.receiver.done_writing();
  EXPECT_FALSE(ends.receiver.next_batch(batch));
  EXPECT_TRUE(batch.empty());

  auto other = make_line_queue();
  { LineReceiver gone = std::move(other.receiver); }
  EXPECT_EQ(other.sender.put("c\n"), Put::closed);
}

TEST(LineQueue, ASenderWritesItsOwnLineOnlyWhenNothingWaitsAndKeepsTheOrder) {
  using Put = LineSender::Put;
  auto ends = make_line_queue();
  std::string written;
  const LineSender::WriteNow room = [&](std::string_view line) -> std::expected<std::size_t, std::string> {
    written += line;
    return line.size();
  };
  const LineSender::WriteNow full = [](std::string_view) -> std::expected<std::size_t, std::string> { return 0; };
  // The pipe takes the first three bytes; the writer gets the rest.
  const LineSender::WriteNow part = [&](std::string_view line) -> std::expected<std::size_t, std::string> {
    written += line.substr(0, 3);
    return 3;
  };
  const LineSender::WriteNow broken = [](std::string_view) -> std::expected<std::size_t, std::string> {
    return std::unexpected(std::string("Broken pipe"));
  };
  EXPECT_EQ(ends.sender.put("a\n", room), Put::written);  // nothing queued, nobody writing
  EXPECT_EQ(ends.sender.put("b\n", full), Put::queued);   // no room: the writer takes it
  EXPECT_EQ(ends.sender.put("c\n", room), Put::queued);   // "b" waits: "c" goes after it
  std::vector<std::string> batch;
  ASSERT_TRUE(ends.receiver.next_batch(batch));
  EXPECT_EQ(batch, (std::vector<std::string>{"b\n", "c\n"}));
  // While the writer holds the pipe, a sender queues even with room.
  EXPECT_EQ(ends.sender.put("d\n", room), Put::queued);
  batch.clear();
  ends.receiver.done_writing();
  ASSERT_TRUE(ends.receiver.next_batch(batch));
  EXPECT_EQ(batch, std::vector<std::string>{"d\n"});
  batch.clear();
  ends.receiver.done_writing();
  // A line the pipe takes in part: its rest comes first for the writer, before a line put later.
  EXPECT_EQ(ends.sender.put("long line\n", part), Put::queued);
  EXPECT_EQ(ends.sender.put("e\n", room), Put::queued);
  ASSERT_TRUE(ends.receiver.next_batch(batch));
  EXPECT_EQ(batch, (std::vector<std::string>{"g line\n", "e\n"}));
  ends.receiver.done_writing();
  EXPECT_EQ(ends.sender.put("f\n", broken), Put::failed);
  EXPECT_EQ(written, "a\nlon");
  ends.sender.close();
  EXPECT_EQ(ends.sender.put("g\n", room), Put::closed);
}

TEST(BatchLauncher, BatchLaunchersGoThroughTheInterpreter) {
  for (const char* name : {"mcp.bat", "MCP.BAT", "x.Cmd", "/a/b/mcp.cmd"}) {
    EXPECT_TRUE(is_batch_file(name)) << name;
  }
  for (const char* name : {"StudioMCP", "StudioMCP.exe", "mcp.bat.exe", "bat", ".bat"}) {
    EXPECT_FALSE(is_batch_file(name)) << name;
  }
  EXPECT_EQ(batch_command_line(R"(C:\Program Files\Roblox\mcp.bat)"),
            R"(cmd.exe /e:ON /v:OFF /d /c ""C:\Program Files\Roblox\mcp.bat"")");
  EXPECT_EQ(batch_command_line(R"(C:\a & b\(x)^y!.cmd)"), R"(cmd.exe /e:ON /v:OFF /d /c ""C:\a & b\(x)^y!.cmd"")");
  for (const char* path : {R"(C:\a"b.bat)", R"(C:\%PATH%\mcp.bat)", "C:\\a\nb.bat", "C:\\a\rb.bat"}) {
    EXPECT_FALSE(batch_command_line(path).has_value()) << path;
  }

#ifdef _WIN32
  const auto script = launch_command(R"(C:\Studio Folder\mcp.BAT)");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->program, platform::batch_interpreter());
  EXPECT_EQ(script->command_line, R"(cmd.exe /e:ON /v:OFF /d /c ""C:\Studio Folder\mcp.BAT"")");
#else
  const auto script = launch_command("/opt/studio/mcp.BAT");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->program, "/bin/sh");
  EXPECT_EQ(script->args, std::vector<std::string>{"/opt/studio/mcp.BAT"});
#endif
  // A launcher path the interpreter would act on is refused on every system; a program's is not.
  for (const char* path : {"/opt/100%/mcp.bat", "/opt/\"q\"/mcp.cmd", "/opt/a\nb/mcp.bat"}) {
    EXPECT_FALSE(launch_command(path).has_value()) << path;
  }
  EXPECT_TRUE(launch_command("/opt/100%/StudioMCP").has_value());
  const auto direct = launch_command("/opt/studio/StudioMCP");
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->program, "/opt/studio/StudioMCP");
  EXPECT_TRUE(direct->args.empty());
}
