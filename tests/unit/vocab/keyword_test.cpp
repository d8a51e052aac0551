// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
#include "vocab/keyword.h"

#include <gtest/gtest.h>

namespace htmlpieces {
namespace {

struct keyword_case {
  const char* a;
  const char* b;
  bool same;
};

constexpr keyword_case keyword_cases[] = {
    {"body", "BODY", true},
    {"Sel_Align", "sel_align", true},
    {"TXT-DEC_J", "txt-dec_j", true},
    {"page_ref", "page-ref", false},
    {"body ", "body", false},
    {"bod", "body", false},
    {"", "", true},
    {"#", "#", true},
    // Only ASCII letters fold: '@' and '`' sit next to 'A' and 'a'.
    {"@", "`", false},
    {"[", "{", false},
    {"\xC4", "\xE4", false},
    {"\xE4", "\xE4", true},
};

TEST(SameKeyword, Table) {
  for (const auto& c : keyword_cases)
    EXPECT_EQ(c.same, same_keyword(c.a, c.b)) << '"' << c.a << "\" vs \"" << c.b << '"';
}

}  // namespace
}  // namespace htmlpieces
