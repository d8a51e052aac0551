#include "stream/windows_text.h"

#include <gtest/gtest.h>

#include <string>

namespace htmlpieces {
namespace {

// The convention byte by byte, as the model every fast path must match.
std::string expanded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

std::string kept(const std::string& text, bool& ended) {
  std::string out;
  ended = false;
  for (char c : text) {
    if (c == '\x1A') {
      ended = true;
      break;
    }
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
  return texts;
}

std::string shown(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\x1A' ? "^Z" : std::string(1, c);
  return '"' + out + '"';
}

TEST(WindowsText, ExpandLineEnds) {
  for (const std::string& text : boundary_cases()) {
    std::string out(2 * text.size() + 64, '\0');
    out.resize(expand_line_ends(out.data(), text.data(), text.size()));
    ASSERT_EQ(expanded(text), out) << shown(text);
  }
}

TEST(WindowsText, KeepText) {
  for (const std::string& text : boundary_cases()) {
    bool want_ended = false;
    const std::string want = kept(text, want_ended);
    std::string block = text;
    bool ended = false;
    block.resize(keep_text(block.data(), block.size(), ended));
    ASSERT_EQ(want, block) << shown(text);
    ASSERT_EQ(want_ended, ended) << shown(text);
  }
}

}  // namespace
}  // namespace htmlpieces
