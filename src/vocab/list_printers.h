// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Writes word lists as SELECT elements or one entry per line.
#pragma once

#include <cstdint>

#include "vocab/word_lists.h"

namespace htmlpieces {

// A SELECT element: the placeholder option as passed, then every entry,
// upper-cased in place.
int print_select(const char* name, const char* size, const char* placeholder, word_list list);
// The text-decoration SELECT: values as stored, Japanese labels as texts.
int print_txtdec_select(const char* name, std::int32_t size);
// One entry per line, upper-cased in place.
int print_list_upper(word_list list);
// One entry per line, as stored.
int print_list(word_list list);
// Upper-cases the bytes a-z of `text` in place; returns its length.
int upcase_ascii(char* text);

}  // namespace htmlpieces
