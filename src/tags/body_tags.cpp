// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The BODY start tags: the colour and image forms, and the six-operand form
// that leaves out what is empty or "#".
#include "tags/body_tags.h"

#include "stream/out_stream.h"
#include "vocab/keyword.h"

namespace htmlpieces {
namespace {

// Values are matched to placeholders by position, so each caller's list must follow the attribute
// order here. Five is the most out_template holds; a sixth "%s" would stop the compile. The array
// must stay constexpr, because out_template splits it at compile time.
constexpr char colors_template[] =
    "<BODY BGCOLOR=\"%s\" TEXT=\"%s\" LINK=\"%s\" VLINK=\"%s\" ALINK=\"%s\">\n";
constexpr char image_template[] =
    "<BODY BACKGROUND=\"%s\" TEXT=\"%s\" LINK=\"%s\" VLINK=\"%s\" ALINK=\"%s\">\n";

// The first byte decides, so `value` must not be null. It goes out unescaped: a quote inside it
// would end the attribute early.
void print_attr(const out_template& fragment, const char* value) {
  if (*value != '\0')
    out_fill(fragment, {value});
}

}  // namespace

int print_body_colors(const char* bgcolor, const char* color) {
  out_fill(colors_template, {bgcolor, color, color, color, color});
  return 0;
}

int print_body_colors_full(const char* bgcolor, const char* text, const char* link,
                           const char* vlink, const char* alink) {
  out_fill(colors_template, {bgcolor, text, link, vlink, alink});
  return 0;
}

int print_body_image(const char* background, const char* color) {
  out_fill(image_template, {background, color, color, color, color});
  return 0;
}

int print_body_image_full(const char* background, const char* text, const char* link,
                          const char* vlink, const char* alink) {
  out_fill(image_template, {background, text, link, vlink, alink});
  return 0;
}

// Six attributes exceed one template's five placeholders, so the tag goes out in pieces. With only
// bgcolor "#FFFFFF" set it reads <BODY BGCOLOR="#FFFFFF">; with all empty, <BODY>.
int print_body_attrs(const body_attrs& attrs) {
  out_str("<BODY");
  print_attr(" BACKGROUND=\"%s\"", attrs.background);
  print_attr(" BGCOLOR=\"%s\"", attrs.bgcolor);
  print_attr(" TEXT=\"%s\"", attrs.text);
  print_attr(" LINK=\"%s\"", attrs.link);
  print_attr(" VLINK=\"%s\"", attrs.vlink);
  print_attr(" ALINK=\"%s\"", attrs.alink);
  out_str(">\n");
  return 0;
}

// Must run before print_body_attrs, whose test is only for emptiness: a "#" left in place would be
// printed as a value. The operands must be writable.
void clear_placeholders(char** operands, int count) {
  for (int i = 0; i < count; ++i)
    if (same_keyword(operands[i], "#"))
      operands[i][0] = '\0';
}

}  // namespace htmlpieces
