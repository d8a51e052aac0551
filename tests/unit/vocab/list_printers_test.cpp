// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
#include "vocab/list_printers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace htmlpieces {
namespace {

// Runs upcase_ascii over neighbours of the letter ranges and bytes above 0x7F; the buffers are
// arrays because it writes in place and returns the length.
TEST(UpcaseAscii, ChangesOnlyTheLettersAToZ) {
  char text[] = "abc-xyz 09`{@[\x80\xE4\xFF\x64";
  EXPECT_EQ(static_cast<int>(std::strlen(text)), upcase_ascii(text));
  EXPECT_STREQ("ABC-XYZ 09`{@[\x80\xE4\xFF\x44", text);
  char empty[] = "";
  EXPECT_EQ(0, upcase_ascii(empty));
}

}  // namespace
}  // namespace htmlpieces
