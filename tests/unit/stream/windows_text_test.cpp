// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
#include "stream/windows_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "stream/memory_sink.h"

namespace htmlpieces {
namespace {

// A file's text as it is written: CRs dropped, then LFs as CR LF, up to
// the first 0x1A.
std::string file_text(const std::string& text, bool& ended) {
  std::string out;
  ended = false;
  for (char c : text) {
    if (c == '\x1A') {
      ended = true;
      break;
    }
    if (c == '\n')
      out += '\r';
    if (c != '\r')
      out += c;
  }
  return out;
}

// A text of `size` bytes of `fill`, with `byte` at each of `at`.
std::string text_with(std::size_t size, std::initializer_list<std::size_t> at, char byte,
                      char fill = 'x') {
  std::string text(size, fill);
  for (std::size_t i : at)
    if (i < size)
      text[i] = byte;
  return text;
}

// The edges of every step the kernels take (16, 32 and 64 bytes), and of
// the lookahead a step needs: the special byte first, last, and on either
// side of each edge.
std::vector<std::string> boundary_cases() {
  std::vector<std::string> texts = {"", "\n", "\r", "\x1A", "\r\n", "\n\r", "\r\r\n", "a\x1A"};
  for (std::size_t size : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 49u, 63u, 64u, 65u, 97u, 130u}) {
    for (char byte : {'\n', '\r', '\x1A'}) {
      for (std::size_t at : {0u, 1u, 14u, 15u, 16u, 17u, 30u, 31u, 32u, 33u, 47u, 48u, 63u, 64u}) {
        if (at < size)
          texts.push_back(text_with(size, {at}, byte));
      }
      texts.push_back(text_with(size, {size - 1}, byte));
      texts.push_back(std::string(size, byte));
    }
    // CR LF pairs across every edge, and lone CRs and LFs among them.
    std::string crlf;
    while (crlf.size() < size) crlf += crlf.size() % 7 == 3 ? "ab\r\n" : "\r\nq\n\r";
    texts.push_back(crlf.substr(0, size));
    texts.push_back(crlf.substr(1, size));
  }
  // Texts of every length to 600 bytes, from dense with the special bytes
  // to sparse, against the same model.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (std::size_t size = 0; size < 600; ++size) {
    std::string text(size, 'x');
    const auto one_in = static_cast<std::uint32_t>(2 + size % 40);
    for (char& c : text) {
      const std::uint32_t r = next();
      if (r % one_in == 0)
        c = "\n\r\n\r\n\r\x1A"[r / one_in % 7];
      else
        c = static_cast<char>(r);
    }
    texts.push_back(text);
  }
  return texts;
}

std::string shown(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\x1A' ? "^Z" : std::string(1, c);
  return '"' + out + '"';
}

// Room for what a kernel may store, with a fence after it that must stay.
struct output {
  explicit output(std::size_t size) : bytes(2 * size + fence, '#') {}
  static constexpr std::size_t fence = 64;
  std::string bytes;
  bool fence_stands(std::size_t size) const {
    return bytes.compare(2 * size, fence, std::string(fence, '#')) == 0;
  }
};

// Every kernel this processor runs, each forced in turn, against the model.
TEST(WindowsText, EveryKernelExpandsLineEnds) {
  for (const text_kernel& kernel : text_kernels()) {
    if (!kernel.runs_here()) {
      std::printf("kernel %s does not run on this processor: not tested here\n", kernel.name);
      continue;
    }
    for (const std::string& text : boundary_cases()) {
      output out(text.size());
      const std::size_t n = kernel.expand(out.bytes.data(), text.data(), text.size());
      ASSERT_EQ(with_crlf(text), out.bytes.substr(0, n)) << kernel.name << ' ' << shown(text);
      ASSERT_TRUE(out.fence_stands(text.size())) << kernel.name << ' ' << shown(text);
    }
  }
}

TEST(WindowsText, EveryKernelWritesFileText) {
  for (const text_kernel& kernel : text_kernels()) {
    if (!kernel.runs_here())
      continue;  // said by the test above
    for (const std::string& text : boundary_cases()) {
      bool want_ended = false;
      const std::string want = file_text(text, want_ended);
      output out(text.size());
      bool ended = true;  // the kernel must say
      const std::size_t n = kernel.file_text(out.bytes.data(), text.data(), text.size(), ended);
      ASSERT_EQ(want, out.bytes.substr(0, n)) << kernel.name << ' ' << shown(text);
      ASSERT_EQ(want_ended, ended) << kernel.name << ' ' << shown(text);
      ASSERT_TRUE(out.fence_stands(text.size())) << kernel.name << ' ' << shown(text);
    }
  }
}

TEST(WindowsText, ThereIsAKernelThatRunsHere) {
  EXPECT_TRUE(fastest_text_kernel().runs_here());
  std::printf("fastest kernel here: %s\n", fastest_text_kernel().name);
}

// What this processor runs, asked through the compiler's own test of its
// features rather than the kernels' (a kernel that says it does not run
// here, when it does, would look like a slow processor).
struct instruction_set {
  const char* kernel;
  bool runs;
};

// clang-format off
std::vector<instruction_set> fastest_first() {
  return {
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", __builtin_cpu_supports("avx2") != 0},
    {"sse2", __builtin_cpu_supports("sse2") != 0},
#endif
    {"bytes", true},
  };
}
// clang-format on

// The byte-by-byte kernel is six times slower than the vector ones and
// writes the same bytes: only its name tells a choice that stopped there.
TEST(WindowsText, CopiesUseTheFastestKernelThisProcessorRuns) {
  const std::string chosen = fastest_text_kernel().name;
  for (const instruction_set& set : fastest_first()) {
    const text_kernel* built = nullptr;
    for (const text_kernel& kernel : text_kernels())
      if (std::string(kernel.name) == set.kernel)
        built = &kernel;
    if (built == nullptr)
      continue;
    EXPECT_EQ(set.runs, built->runs_here()) << set.kernel;
    if (set.runs) {
      EXPECT_EQ(set.kernel, chosen);
      return;
    }
  }
  ADD_FAILURE() << "no kernel of this build runs here";
}

}  // namespace
}  // namespace htmlpieces
