// Gathered writes: many pieces in order, partial writes of a full pipe resumed mid-piece; the
// look at whether bytes wait.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/pipe.hpp"

namespace corvane::platform {
namespace {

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
  std::thread reader([&] {
    std::vector<char> buffer(4096);
    for (;;) {
      auto n = pipe->read.read_some(buffer);
      if (!n || *n == 0) return;
      received.append(buffer.data(), *n);
    }
  });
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

}  // namespace
}  // namespace corvane::platform
