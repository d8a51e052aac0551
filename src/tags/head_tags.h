// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The pieces that open and close a page.
#pragma once

namespace htmlpieces {

// The BODY line of black text and links on white that the pages write.
extern const char default_body_line[];

// The head block, from the DOCTYPE line to "</HEAD>".
int print_head(const char* title, const char* charset);
// The closing block: "</DIV>", "</BODY>", "</HTML>".
int print_tail();

}  // namespace htmlpieces
