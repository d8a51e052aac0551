// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Pages that show a text file.
#pragma once

namespace htmlpieces {

// The file is the page body; nothing is written when it cannot be opened.
int print_page_file(const char* title, const char* path);
// The file in a centred PRE block; when it cannot be opened the page ends
// with "Can't File Open [path]".
int print_file_page(const char* title, const char* charset, const char* path);
// The same PRE page with `attrs` written as they are inside the BODY tag, in
// place of the standard body line.
int print_file_page_attrs(const char* title, const char* charset, const char* attrs,
                          const char* path);

}  // namespace htmlpieces
