// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
/* The yardstick for instruction counts: the head block of
   `sys.exe header "Hello" UTF-8`, written with one write(2), nothing else. */
#include <unistd.h>

static const char head[] =
    "<!DOCTYPE html>\n"
    "<HTML LANG=\"ja\">\n"
    "<HEAD>\n"
    "<META HTTP-EQUIV=\"Content-Style-Type\" CONTENT=\"text/css\">\n"
    "<META HTTP-EQUIV=\"Content-Script-Type\" CONTENT=\"text/javascript\">\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
    "<TITLE>Hello</TITLE>\n"
    "</HEAD>\n";

int main(void) {
  return write(1, head, sizeof head - 1) == (ssize_t)(sizeof head - 1) ? 0 : 1;
}
