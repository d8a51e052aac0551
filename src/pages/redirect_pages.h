// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Pages that send the browser to another address after a delay.
#pragma once

namespace htmlpieces {

// Refreshes to `url` at once; the page shows "Reflesh", the program's own
// spelling of its title.
int print_redirect(const char* url);
// Shows `message` and refreshes to `url` after `seconds`, inserted as text.
int print_redirect_message(const char* url, const char* seconds, const char* message);
// Writes nothing and returns -1 when the file cannot be opened.
int print_redirect_file(const char* url, const char* seconds, const char* path);

}  // namespace htmlpieces
