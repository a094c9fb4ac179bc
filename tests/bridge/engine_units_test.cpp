// Pure pieces of the session engine: the standard-error tail cut, the reader's routing of
// lines to waiting requests, the answer channel and the batch launcher command line.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "bridge/answer_channel.hpp"
#include "bridge/launch_command.hpp"
#include "bridge/outgoing_queue.hpp"
#include "bridge/pipe_threads.hpp"
#include "common/text.hpp"

using namespace corvane;
using namespace corvane::bridge;

TEST(EngineTail, KeepsTheLastBytesAndCutsAtACharacterBoundary) {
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

  explicit Table(std::initializer_list<std::uint64_t> ids) {
    for (auto id : ids) {
      auto channel = make_answer_channel();
      pending.entries->emplace(id, std::move(channel.sender));
      waiters.emplace_back(id, std::move(channel.receiver));
    }
  }
  std::optional<Json> taken(std::uint64_t id) {
    for (auto& [wid, receiver] : waiters) {
      if (wid == id) return receiver.try_take();
    }
    return std::nullopt;
  }
  bool still_pending(std::uint64_t id) { return pending.entries->contains(id); }
};

}  // namespace

TEST(EngineRouting, RoutesOnlyAnswersWithAPlainUnsignedId) {
  struct Case {
    std::string line;
    bool routed;
  } cases[] = {
      {R"({"id":7,"jsonrpc":"2.0","result":{}})", true},
      {"{\"id\":7,\"result\":1}\r", true},  // CRLF: the carriage return is white space
      {"  {\"id\":7,\"error\":null}  ", true},
      {R"({"id":7.0,"result":{}})", false},
      {R"({"id":1e0,"result":{}})", false},
      {R"({"id":7e0,"result":{}})", false},
      {R"({"id":-0,"result":{}})", false},
      {R"({"id":-7,"result":{}})", false},
      {R"({"id":"7","result":{}})", false},
      {R"({"id":null,"result":{}})", false},
      {R"({"result":{}})", false},
      {R"({"id":7,"method":"notifications/progress"})", false},  // colliding notification
      {R"({"id":7,"method":null,"result":{}})", false},
      {R"({"id":7}{"id":7})", false},  // two objects on one line
      {R"({"id":7} x)", false},
      {R"([{"id":7}])", false},
      {"{\"id\":7,\"result\":\"\xFF\"}", false},  // invalid UTF-8
      {"", false},
      {"7", false},
  };
  for (const auto& c : cases) {
    Table table{7};
    route_line(c.line, table.pending);
    const auto answer = table.taken(7);
    EXPECT_EQ(answer.has_value(), c.routed) << c.line;
    EXPECT_EQ(table.still_pending(7), !c.routed) << c.line;
    if (answer) {
      EXPECT_EQ((*answer)["id"], 7);
    }
  }
}

TEST(EngineRouting, IdsSpanTheWholeUnsignedRangeAndUnknownIdsAreDropped) {
  Table table{0, 18446744073709551615ull, 5};
  route_line(R"({"id":0,"result":"zero"})", table.pending);
  route_line(R"({"id":18446744073709551615,"result":"max"})", table.pending);
  route_line(R"({"id":18446744073709551616,"result":"beyond"})", table.pending);
  route_line(R"({"id":6,"result":"unknown"})", table.pending);
  EXPECT_EQ((*table.taken(0))["result"], "zero");
  EXPECT_EQ((*table.taken(18446744073709551615ull))["result"], "max");
  EXPECT_FALSE(table.taken(5).has_value());
  EXPECT_EQ(table.pending.entries->size(), 1u);
  // A second answer for an id already answered finds no entry.
  route_line(R"({"id":0,"result":"again"})", table.pending);
  EXPECT_FALSE(table.taken(0).has_value());

  // With the table taken out nothing is routed.
  table.pending.entries.reset();
  route_line(R"({"id":5,"result":"late"})", table.pending);
  EXPECT_FALSE(table.taken(5).has_value());
}

TEST(EngineChannel, ClosingTheSenderWakesTheWaiter) {
  auto channel = make_answer_channel();
  std::thread closer([sender = std::move(channel.sender)]() mutable { AnswerSender gone = std::move(sender); });
  Json answer;
  EXPECT_EQ(channel.receiver.wait(std::nullopt, answer), AnswerReceiver::Outcome::closed);
  closer.join();

  auto timed = make_answer_channel();
  EXPECT_EQ(timed.receiver.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(5), answer),
            AnswerReceiver::Outcome::timed_out);
  EXPECT_TRUE(timed.sender.send(Json{{"id", 1}}));
  EXPECT_FALSE(timed.sender.send(Json{{"id", 2}}));  // one value at most
  EXPECT_EQ((*timed.receiver.try_take())["id"], 1);
}

TEST(EngineQueue, ReceiverDrainsAfterTheSenderIsGoneAndPutsFailAfterTheReceiver) {
  auto ends = make_line_queue();
  EXPECT_TRUE(ends.sender.put("a\n"));
  EXPECT_TRUE(ends.sender.put("b\n"));
  {
    LineSender gone = std::move(ends.sender);
  }
  std::vector<std::string> batch;
  EXPECT_TRUE(ends.receiver.next_batch(batch));  // every waiting line at once, in order
  EXPECT_EQ(batch, (std::vector<std::string>{"a\n", "b\n"}));
  batch.clear();
  EXPECT_FALSE(ends.receiver.next_batch(batch));
  EXPECT_TRUE(batch.empty());

  auto other = make_line_queue();
  {
    LineReceiver gone = std::move(other.receiver);
  }
  EXPECT_FALSE(other.sender.put("c\n"));
}

TEST(EngineLaunch, BatchLaunchersGoThroughTheInterpreter) {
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

  const auto script = launch_command("/opt/studio/mcp.BAT");
  EXPECT_EQ(script.program, "/bin/sh");
  EXPECT_EQ(script.args, std::vector<std::string>{"/opt/studio/mcp.BAT"});
  const auto direct = launch_command("/opt/studio/StudioMCP");
  EXPECT_EQ(direct.program, "/opt/studio/StudioMCP");
  EXPECT_TRUE(direct.args.empty());
}
