// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The head block, the closing block and the standard body line.
#include "tags/head_tags.h"

#include "stream/out_stream.h"

namespace htmlpieces {

const char default_body_line[] =
    "<BODY TEXT=\"#000000\" LINK=\"#000000\" VLINK=\"#000000\" ALINK=\"#000000\" "
    "BGCOLOR=\"#FFFFFF\">\n";

int print_head(const char* title, const char* charset) {
  // The charset line stands before the title line.
  out_fill(
      "<!DOCTYPE html>\n"
      "<HTML LANG=\"ja\">\n"
      "<HEAD>\n"
      "<META HTTP-EQUIV=\"Content-Style-Type\" CONTENT=\"text/css\">\n"
      "<META HTTP-EQUIV=\"Content-Script-Type\" CONTENT=\"text/javascript\">\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=%s\">\n"
      "<TITLE>%s</TITLE>\n"
      "</HEAD>\n",
      {charset, title});
  return 0;
}

int print_tail() {
  out_str("</DIV>\n</BODY>\n</HTML>\n");
  return 0;
}

}  // namespace htmlpieces
