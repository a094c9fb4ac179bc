// Gathered writes: many pieces in order, partial writes of a full pipe resumed mid-piece.
#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace corvane::platform
