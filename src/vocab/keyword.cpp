// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Equality of two keywords, ignoring the case of ASCII letters only.
#include "vocab/keyword.h"

namespace htmlpieces {
namespace {

// Only a-z and A-Z fold: '@' and '`', next to them, stay apart.
unsigned char fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

bool same_keyword(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x != 0 || *y != 0; ++x, ++y)
    if (fold(*x) != fold(*y))
      return false;
  return true;
}

}  // namespace htmlpieces
