// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The built-in word lists.  Every entry is a writable array of its own: the
// upper-case printers convert entries in place for the rest of the run.
#pragma once

#include <cstddef>

namespace htmlpieces {

// An ordered list of NUL-terminated entries, ended by an empty entry.  The
// entries lie `width` bytes apart in one writable table.
struct word_list {
  char* entries;
  std::size_t width;
};

// The entry at `index`; the empty string at the end of the list.
inline char* word_at(word_list list, std::size_t index) {
  return list.entries + index * list.width;
}

// The attribute names of BODY, TABLE, TR and TD and the values of ALIGN,
// FRAME, RULES, INPUT TYPE, VALIGN and text-decoration, in their stored order.
extern const word_list align_list;
extern const word_list frame_list;
extern const word_list rules_list;
extern const word_list body_list;
extern const word_list body2_list;
extern const word_list table_list;
extern const word_list tr_list;
extern const word_list td_list;
extern const word_list input_type_list;
extern const word_list valign_list;
extern const word_list txt_dec_list;
// Japanese labels of txt_dec_list, in Shift_JIS; never upper-cased.
extern const word_list txt_dec_j_list;

}  // namespace htmlpieces
