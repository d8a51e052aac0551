// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Links with their TARGET and underline, and runs of BR tags.
#include "tags/anchor_tags.h"

#include "stream/out_stream.h"

namespace htmlpieces {

const char* const target_list[5] = {"", "_blank", "_top", "_self", "_parent"};

int print_anchor(const char* address, std::int32_t target, std::int32_t underline,
                 const char* text) {
  if (target > 4 || target < 0)
    target = 0;
  const char* target_value = target_list[target];
  if (underline == 0)
    out_fill("<A HREF=\"%s\" TARGET=\"%s\" STYLE=\"text-decoration:none;\">%s</A>\n",
             {address, target_value, text});
  else
    out_fill("<A HREF=\"%s\" TARGET=\"%s\">%s</A>\n", {address, target_value, text});
  return 0;
}

int print_breaks(std::int32_t count) {
  out_repeat("<BR>", 4, count);
  return 0;
}

}  // namespace htmlpieces
