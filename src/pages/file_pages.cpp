// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The pages that show a text file: as the body itself, or in a centred PRE
// block under the head block.
#include "pages/file_pages.h"

#include "pages/text_file.h"
#include "stream/out_stream.h"
#include "tags/head_tags.h"

namespace htmlpieces {
namespace {

// The centred PRE block with the file in it, closed by the tail; or, when
// the file could not be opened, the failure line and nothing after it.
int print_pre_file(const text_file& file, const char* path) {
  out_str("<DIV ALIGN=\"center\">\n<PRE>\n");
  if (!is_open(file)) {
    // The page is left open on purpose: the failure line is its last line.
    out_fill("Can't File Open [%s]\n", {path});
    return -1;
  }
  copy_file_text(file);
  out_str("</PRE>\n");
  print_tail();
  return 0;
}

}  // namespace

int print_page_file(const char* title, const char* path) {
  text_file file = open_text_file(path);
  if (!is_open(file))
    return -1;
  print_head(title, "UTF-8");
  out_str(default_body_line);
  copy_file_text(file);
  out_str("</BODY>\n</HTML>\n");
  return 0;
}

// The file is opened before the head is written, as by the other pages, so
// that a page written over its own file reads the file first.
int print_file_page(const char* title, const char* charset, const char* path) {
  text_file file = open_text_file(path);
  print_head(title, charset);
  out_str(default_body_line);
  return print_pre_file(file, path);
}

int print_file_page_attrs(const char* title, const char* charset, const char* attrs,
                          const char* path) {
  text_file file = open_text_file(path);
  print_head(title, charset);
  out_fill("<BODY %s>\n", {attrs});
  return print_pre_file(file, path);
}

}  // namespace htmlpieces
