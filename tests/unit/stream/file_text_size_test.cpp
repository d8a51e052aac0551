// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The size of a file's text, known before it is written, must be what the
// kernels then write: a page over its own file reserves exactly that much.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "stream/windows_text.h"

namespace htmlpieces {
namespace {

struct size_case {
  const char* name;
  std::string text;
  std::size_t want;
};

const size_case size_cases[] = {
    {"empty", "", 0},
    {"plain", "abc", 3},
    {"LF", "a\nb\n", 6},
    {"CR LF", "a\r\nb\r\n", 6},
    {"lone CRs", "a\rb\r", 2},
    {"CRs before CR LF", "\r\r\r\n", 2},
    {"a CR last", "ab\r", 2},
    {"0x1A first", std::string("\x1A\n\n", 3), 0},
    {"0x1A later", std::string("a\n\x1A\n\n", 5), 3},
};

TEST(FileTextSize, Table) {
  for (const auto& c : size_cases)
    EXPECT_EQ(c.want, file_text_size(c.text.data(), c.text.size())) << c.name;
}

// Random texts dense with CR, LF and 0x1A, against what each kernel writes.
TEST(FileTextSize, IsWhatEveryKernelWrites) {
  std::mt19937 random(7);
  const char bytes[] = {'a', '\r', '\n', '\n', 'b', '\x1A'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 300, 'x');
    const bool with_mark = round % 4 == 0;
    for (char& c : text) c = bytes[random() % (with_mark ? 6 : 5)];
    for (const text_kernel& kernel : text_kernels()) {
      if (!kernel.runs_here())
        continue;
      std::vector<char> out(2 * text.size() + 64);
      bool ended = false;
      const std::size_t written = kernel.file_text(out.data(), text.data(), text.size(), ended);
      ASSERT_EQ(written, file_text_size(text.data(), text.size()))
          << kernel.name << ", round " << round << ", " << text.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace htmlpieces
