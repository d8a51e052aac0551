// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Links and runs of line breaks.
#pragma once

#include <cstdint>

namespace htmlpieces {

// The TARGET values a link chooses by index; index 0 is the empty target.
extern const char* const target_list[5];

// A link; an out-of-range target index means 0, an underline flag of 0
// switches underlining off.
int print_anchor(const char* address, std::int32_t target, std::int32_t underline,
                 const char* text);
// `count` "<BR>" tags in a row; nothing for a count of 0 or less.
int print_breaks(std::int32_t count);

}  // namespace htmlpieces
