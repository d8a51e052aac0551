// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The refresh pages: at once, after a delay with a message, or after a delay
// with a file in a PRE block.
#include "pages/redirect_pages.h"

#include "pages/text_file.h"
#include "stream/out_stream.h"
#include "tags/head_tags.h"

namespace htmlpieces {
namespace {

constexpr char page_top[] =
    "<!DOCTYPE html>\n"
    "<HTML LANG=\"ja\">\n"
    "<HEAD>\n";
constexpr char page_bottom[] =
    "</DIV>\n"
    "</BODY>\n"
    "</HTML>\n";

// The head with a Content-Type line and a refresh after `seconds`, then the
// body line and the opening of the centred block.
void print_refresh_top(const char* url, const char* seconds) {
  out_str(page_top);
  out_str("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n");
  // The delay stands first in the line, although the url comes first.
  out_fill("<META HTTP-EQUIV=\"refresh\" CONTENT=\"%s;URL=%s\">\n", {seconds, url});
  out_str("<TITLE>Reflesh</TITLE>\n</HEAD>\n");
  out_str(default_body_line);
  out_str("<DIV ALIGN=\"center\">\n");
}

}  // namespace

// "Reflesh" is the title and text these pages have always carried; the pages
// that scripts compare against spell it so.
int print_redirect(const char* url) {
  out_str(page_top);
  out_fill("<META HTTP-EQUIV=\"refresh\" CONTENT=\"0;URL=%s\">\n", {url});
  out_str("<TITLE>Reflesh</TITLE>\n</HEAD>\n");
  out_str(default_body_line);
  out_str("<DIV ALIGN=\"center\">\n<P>Reflesh</P>\n");
  out_str(page_bottom);
  return 0;
}

int print_redirect_message(const char* url, const char* seconds, const char* message) {
  print_refresh_top(url, seconds);
  out_fill("<P>%s</P>\n", {message});
  out_str(page_bottom);
  return 0;
}

int print_redirect_file(const char* url, const char* seconds, const char* path) {
  text_file file = open_text_file(path);
  if (!is_open(file))
    return -1;
  print_refresh_top(url, seconds);
  out_str("<P><PRE>");
  copy_file_text(file);
  out_str("</PRE></P>\n");
  out_str(page_bottom);
  return 0;
}

}  // namespace htmlpieces
