// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
#include "stream/out_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "stream/memory_sink.h"

namespace htmlpieces {
namespace {

TEST(OutFill, InsertsValuesByteForByte) {
  memory_sink sink;
  out_fill("<A HREF=\"%s\">%s</A>", {"%s%d%%", "\"<&\xFF"});
  out_flush();
  EXPECT_EQ("<A HREF=\"%s%d%%\">\"<&\xFF</A>", sink.bytes);
}

TEST(OutFill, OnlyPercentSIsAPlaceholder) {
  memory_sink sink;
  out_fill("100% %d %s%", {"x"});
  out_flush();
  EXPECT_EQ("100% %d x%", sink.bytes);
}

TEST(OutStream, LineEndsFollowTheBuild) {
  memory_sink sink;
  out_str("a\nb\n\nc");
  out_flush();
  EXPECT_EQ(out_windows_text() ? "a\r\nb\r\n\r\nc" : "a\nb\n\nc", sink.bytes);
}

// Blocks of every length up to a few hundred bytes, dense with LFs and with
// LFs at the edges of 16-byte steps, against a byte-by-byte model.
TEST(OutStream, LineEndsOfLongBlocks) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (std::size_t size = 0; size < 400; ++size) {
    std::string block(size, 'x');
    for (char& c : block) {
      std::uint32_t r = next() >> 16;
      c = r % 3 == 0 ? '\n' : static_cast<char>(r);
    }
    memory_sink sink;
    out_write(block.data(), block.size());
    out_flush();
    ASSERT_EQ(as_built(block), sink.bytes) << "block of " << size << " bytes";
  }
}

TEST(OutStream, StopsWritingAfterAFailedWrite) {
  memory_sink sink;
  sink.capacity = 0;
  out_repeat("<BR>", 4, 2147483647);
  EXPECT_TRUE(out_failed());
  out_str("more");
  out_flush();
  EXPECT_EQ(1, sink.blocks);  // the first refused block was the last offered
  EXPECT_EQ("", sink.bytes);
}

TEST(OutRepeat, WritesExactlyCountCopies) {
  for (long long count : {0LL, -2LL, 1LL, 3LL, 16384LL, 16385LL, 1000000LL}) {
    memory_sink sink;
    out_repeat("<BR>", 4, count);
    out_flush();
    ASSERT_EQ(count > 0 ? static_cast<std::size_t>(count) * 4 : 0u, sink.bytes.size()) << count;
    EXPECT_EQ(std::string::npos, sink.bytes.find_first_not_of("<BR>")) << count;
    if (count > 0) {
      EXPECT_EQ("<BR>", sink.bytes.substr(sink.bytes.size() - 4));
    }
  }
}

}  // namespace
}  // namespace htmlpieces
