// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The word lists as SELECT elements (the txtdec one with its Japanese
// labels) and as plain lines, upper-cased in place where asked.
#include "vocab/list_printers.h"

#include <string_view>

#include "stream/out_stream.h"

namespace htmlpieces {
namespace {

constexpr out_template option_line = "  <OPTION VALUE=\"%s\">%s</OPTION>\n";
constexpr char closing_line[] = "</SELECT>\n";
// print_txtdec_select writes no more options than this.
constexpr int txtdec_option_limit = 100;

// The decimal digits of `value`, written into `digits` (at least 12 bytes).
const char* decimal_text(std::int32_t value, char* digits) {
  auto magnitude = static_cast<std::uint32_t>(value);
  if (value < 0)
    magnitude = 0u - magnitude;
  char* p = digits + 11;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  if (value < 0)
    *--p = '-';
  return p;
}

}  // namespace

int upcase_ascii(char* text) {
  char* p = text;
  for (; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p - 'a') < 26)
      *p = static_cast<char>(*p - 0x20);
  return static_cast<int>(p - text);
}

int print_select(const char* name, const char* size, const char* placeholder, word_list list) {
  out_fill("<SELECT NAME=\"%s\" SIZE=\"%s\">\n", {name, size});
  out_fill(option_line, {placeholder, placeholder});
  for (char* entry = list.entries; *entry != '\0'; entry += list.width) {
    const std::string_view upper(entry, static_cast<std::size_t>(upcase_ascii(entry)));
    out_fill(option_line, {upper, upper});
  }
  out_str(closing_line);
  return 0;
}

int print_txtdec_select(const char* name, std::int32_t size) {
  char digits[12];
  out_fill("<SELECT NAME=\"%s\" SIZE=\"%s\">\n", {name, decimal_text(size, digits)});
  for (int i = 0; i < txtdec_option_limit; ++i) {
    const char* value = word_at(txt_dec_list, static_cast<std::size_t>(i));
    if (*value == '\0')
      break;
    out_fill(option_line, {value, word_at(txt_dec_j_list, static_cast<std::size_t>(i))});
  }
  out_str(closing_line);
  return 0;
}

int print_list_upper(word_list list) {
  for (char* entry = list.entries; *entry != '\0'; entry += list.width) {
    out_write(entry, static_cast<std::size_t>(upcase_ascii(entry)));
    out_write("\n", 1);
  }
  return 0;
}

int print_list(word_list list) {
  for (char* entry = list.entries; *entry != '\0'; entry += list.width) {
    out_str(entry);
    out_write("\n", 1);
  }
  return 0;
}

}  // namespace htmlpieces
