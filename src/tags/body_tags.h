// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The BODY start tag in its fixed and attribute-by-attribute forms.
#pragma once

namespace htmlpieces {

// The six optional attribute values of the six-operand "body" command; an
// empty value leaves its attribute out.
struct body_attrs {
  const char* background;
  const char* bgcolor;
  const char* text;
  const char* link;
  const char* vlink;
  const char* alink;
};

// BGCOLOR `bgcolor`, and `color` for TEXT, LINK, VLINK and ALINK.
int print_body_colors(const char* bgcolor, const char* color);
// BGCOLOR, TEXT, LINK, VLINK and ALINK, each given.
int print_body_colors_full(const char* bgcolor, const char* text, const char* link,
                           const char* vlink, const char* alink);
// BACKGROUND `background`, and `color` for TEXT, LINK, VLINK and ALINK.
int print_body_image(const char* background, const char* color);
// BACKGROUND, TEXT, LINK, VLINK and ALINK, each given.
int print_body_image_full(const char* background, const char* text, const char* link,
                          const char* vlink, const char* alink);
// Only the attributes whose values are not empty, in the record's order.
int print_body_attrs(const body_attrs& attrs);

// Empties in place each of the `count` operands that is exactly "#".
void clear_placeholders(char** operands, int count);

}  // namespace htmlpieces
