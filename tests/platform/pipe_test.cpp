// Gathered writes: many pieces in order, partial writes of a full pipe resumed mid-piece; the
// look at whether bytes wait; writes that never wait, whatever the pipe's size.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/pipe.hpp"

#ifdef __linux__
#include <fcntl.h>
#endif

namespace corvane::platform {
namespace {

// A thread that reads `end` into `received` until the other end closes.
std::thread read_to_end(PipeEnd& end, std::string& received) {
  return std::thread([&end, &received] {
    std::vector<char> buffer(4096);
    for (;;) {
      auto n = end.read_some(buffer);
      if (!n || *n == 0) return;
      received.append(buffer.data(), *n);
    }
  });
}

TEST(Pipe, GatheredWriteCarriesEveryPieceInOrderThroughAFullPipe) {
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe.has_value()) << pipe.error();
  // More pieces than one call takes, empty ones among them, and one far larger than the
  // pipe's buffer, so that the writes are partial and resume inside a piece.
  std::vector<std::string> pieces;
  for (int i = 0; i < 150; ++i) pieces.push_back(i % 7 == 0 ? std::string() : "line " + std::to_string(i) + "\n");
  pieces.push_back(std::string(1 << 20, 'x'));
  pieces.push_back("end\n");
  std::string expected;
  for (const auto& piece : pieces) expected += piece;

  std::string received;
  std::thread reader = read_to_end(pipe->read, received);
  EXPECT_TRUE(pipe->write.write_gathered(pieces).has_value());
  pipe->write.close();
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST(Pipe, TellsWhetherBytesWaitWithoutReading) {
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe.has_value()) << pipe.error();
  EXPECT_FALSE(pipe->read.has_bytes_waiting());
  ASSERT_TRUE(pipe->write.write_all(std::string_view("ab")).has_value());
  EXPECT_TRUE(pipe->read.has_bytes_waiting());
  std::vector<char> buffer(1);
  ASSERT_EQ(pipe->read.read_some(buffer).value_or(0), 1u);
  EXPECT_TRUE(pipe->read.has_bytes_waiting());  // one byte left
  ASSERT_EQ(pipe->read.read_some(buffer).value_or(0), 1u);
  EXPECT_FALSE(pipe->read.has_bytes_waiting());
  pipe->write.close();
  EXPECT_FALSE(pipe->read.has_bytes_waiting());  // at the end nothing waits; a read returns 0
  EXPECT_EQ(pipe->read.read_some(buffer).value_or(1), 0u);
}

// A reader that stops reading, also one that shrank the pipe to a page first: write_now takes
// what fits and returns at once, never waiting; the blocking writes of the same end still
// carry everything once the reader reads again.
TEST(Pipe, WriteNowNeverWaitsAndTheBlockingWritesStillCarryEverything) {
  struct Case {
    const char* name;
    int pipe_size;  // 0: as made
  } cases[] = {{"as made", 0}, {"one page", 4096}};
  for (const auto& c : cases) {
    auto pipe = make_pipe();
    ASSERT_TRUE(pipe.has_value()) << pipe.error();
    const std::string line(30 * 1024, 'x');
    EXPECT_EQ(pipe->write.write_now(line).value_or(1), 0u) << c.name;  // not enabled: nothing
    ASSERT_TRUE(pipe->write.enable_write_now().has_value()) << c.name;
#ifdef _WIN32
    EXPECT_EQ(pipe->write.write_now(line).value_or(1), 0u) << c.name;  // never here: the writer thread writes
    continue;
#else
#ifdef __linux__
    if (c.pipe_size > 0) {
      ASSERT_GE(::fcntl(pipe->read.native_handle(), F_SETPIPE_SZ, c.pipe_size), c.pipe_size) << c.name;
    }
#endif
    std::size_t taken = 0;
    for (int i = 0; i < 1000; ++i) {  // until full: the reader reads nothing
      auto now = pipe->write.write_now(std::span<const char>(line).subspan(taken % line.size()));
      ASSERT_TRUE(now.has_value()) << c.name << ": " << now.error();
      if (*now == 0) break;
      taken += *now;
    }
    EXPECT_GT(taken, 0u) << c.name;
    if (c.pipe_size > 0) {
      EXPECT_LE(taken, static_cast<std::size_t>(c.pipe_size)) << c.name;
    }
    EXPECT_EQ(pipe->write.write_now(line).value_or(1), 0u) << c.name;  // full: nothing, at once

    // The blocking writes wait for room on the same end, and every byte arrives in order.
    const std::vector<std::string> pieces{std::string(100 * 1024, 'y'), "end\n"};
    std::string received;
    std::thread reader = read_to_end(pipe->read, received);
    EXPECT_TRUE(pipe->write.write_gathered(pieces).has_value()) << c.name;
    EXPECT_TRUE(pipe->write.write_all(std::string_view("more\n")).has_value()) << c.name;
    pipe->write.close();
    reader.join();
    ASSERT_EQ(received.size(), taken + pieces[0].size() + 4 + 5) << c.name;
    EXPECT_EQ(received.substr(taken), pieces[0] + "end\nmore\n") << c.name;
#endif
  }
}

}  // namespace
}  // namespace corvane::platform
