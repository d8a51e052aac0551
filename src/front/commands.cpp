// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The dispatch table, one row per command form, and the walk that picks a
// row by argument count and keywords.
#include "front/commands.h"

#include <cstring>
#include <string_view>

#include "front/front.h"
#include "pages/file_pages.h"
#include "pages/redirect_pages.h"
#include "stream/out_stream.h"
#include "tags/anchor_tags.h"
#include "tags/body_tags.h"
#include "tags/head_tags.h"
#include "vocab/keyword.h"
#include "vocab/list_printers.h"
#include "vocab/word_lists.h"

namespace htmlpieces {
namespace {

using operation = int (*)(char** argv);

// What a row with a second keyword does when operand 1 is another word.
enum class otherwise { no_command, nothing };

struct command_row {
  int count;  // argument count, the program path included
  std::string_view keyword;
  std::string_view second;  // matched against operand 1, or empty
  operation run;            // gets the whole argument vector
  otherwise other;
};

constexpr auto no = otherwise::no_command;

// In the order the rows are tried; rows of one keyword and count stand
// together, and the first of them decides what an unknown second word does.
// clang-format off
constexpr command_row commands[] = {
  {2, "body",           "", [](char**) { return print_body_colors("#FFFFFF", "#000000"); }, no},
  {2, "sel_body",       "", [](char**) { return print_select("body", "1", "---", body_list); }, no},
  // "sel_body2" names its SELECT "body", like "sel_body".
  {2, "sel_body2",      "", [](char**) { return print_select("body", "1", "---", body2_list); }, no},
  {2, "sel_align",      "", [](char**) { return print_select("align", "1", "---", align_list); }, no},
  {2, "sel_frame",      "", [](char**) { return print_select("frame", "1", "---", frame_list); }, no},
  {2, "sel_rules",      "", [](char**) { return print_select("rules", "1", "---", rules_list); }, no},
  {2, "sel_table",      "", [](char**) { return print_select("table", "1", "---", table_list); }, no},
  {2, "sel_tr",         "", [](char**) { return print_select("tr", "1", "---", tr_list); }, no},
  {2, "sel_td",         "", [](char**) { return print_select("td", "1", "---", td_list); }, no},
  {2, "sel_valign",     "", [](char**) { return print_select("valign", "1", "---", valign_list); }, no},
  {2, "sel_input_type", "", [](char**) { return print_select("intype", "1", "---", input_type_list); }, no},

  {3, "sys",    "ver",    [](char**) { return print_version(); }, no},
  // "list" and "select" with any word but "txtdec" write nothing at all.
  {3, "list",   "txtdec", [](char**) { return print_txtdec_select("txtdec", 1); }, otherwise::nothing},
  {3, "select", "txtdec", [](char**) { return print_txtdec_select("txtdec", 1); }, otherwise::nothing},
  {3, "br",       "", [](char** a) { return print_breaks(decimal_value(a[2])); }, no},
  {3, "page-ref", "", [](char** a) { return print_redirect(a[2]); }, no},
  {3, "data", "body",       [](char**) { return print_list_upper(body_list); }, no},
  {3, "data", "body2",      [](char**) { return print_list_upper(body2_list); }, no},
  {3, "data", "frame",      [](char**) { return print_list_upper(frame_list); }, no},
  {3, "data", "rules",      [](char**) { return print_list_upper(rules_list); }, no},
  // The ALIGN list is "arign" here, as its users have always typed it.
  {3, "data", "arign",      [](char**) { return print_list_upper(align_list); }, no},
  {3, "data", "table",      [](char**) { return print_list_upper(table_list); }, no},
  {3, "data", "tr",         [](char**) { return print_list_upper(tr_list); }, no},
  {3, "data", "td",         [](char**) { return print_list_upper(td_list); }, no},
  {3, "data", "input_type", [](char**) { return print_list_upper(input_type_list); }, no},
  {3, "data", "valign",     [](char**) { return print_list_upper(valign_list); }, no},
  {3, "data", "txt-dec",    [](char**) { return print_list(txt_dec_list); }, no},
  {3, "data", "txt-dec_j",  [](char**) { return print_list(txt_dec_j_list); }, no},

  {4, "header",  "", [](char** a) { return print_head(a[2], a[3]); }, no},
  {4, "body",    "", [](char** a) { return print_body_colors(a[2], a[3]); }, no},
  {4, "body-bg", "", [](char** a) { return print_body_image(a[2], a[3]); }, no},
  {4, "page",    "", [](char** a) { return print_page_file(a[2], a[3]); }, no},

  {5, "file",      "", [](char** a) { return print_file_page(a[2], a[3], a[4]); }, no},
  {5, "page-ref",  "", [](char** a) { return print_redirect_message(a[2], a[3], a[4]); }, no},
  {5, "page-ref2", "", [](char** a) { return print_redirect_file(a[2], a[3], a[4]); }, no},

  {6, "file", "", [](char** a) { return print_file_page_attrs(a[2], a[3], a[4], a[5]); }, no},
  {6, "href", "", [](char** a) {
     return print_anchor(a[2], decimal_value(a[3]), decimal_value(a[4]), a[5]); }, no},

  {7, "body",    "", [](char** a) { return print_body_colors_full(a[2], a[3], a[4], a[5], a[6]); }, no},
  {7, "body-bg", "", [](char** a) { return print_body_image_full(a[2], a[3], a[4], a[5], a[6]); }, no},

  {8, "body", "", [](char** a) {
     clear_placeholders(a + 2, 6);
     return print_body_attrs({a[2], a[3], a[4], a[5], a[6], a[7]}); }, no},
};
// clang-format on

}  // namespace

void dispatch(int argc, char** argv) {
  // Letter case changes no length, so a row whose words differ in length
  // from the command line's is passed over without a comparison.
  const std::size_t length = argc > 1 ? std::strlen(argv[1]) : 0;
  const std::size_t second_length = argc > 2 ? std::strlen(argv[2]) : 0;
  const command_row* first_of_keyword = nullptr;
  for (const command_row& row : commands) {
    if (row.count != argc || row.keyword.size() != length)
      continue;
    // Rows of one keyword stand together: it is compared once.
    if (first_of_keyword == nullptr || first_of_keyword->keyword != row.keyword) {
      if (first_of_keyword != nullptr)
        break;
      if (!same_keyword(argv[1], row.keyword.data()))
        continue;
      first_of_keyword = &row;
    }
    if (row.second.empty() ||
        (row.second.size() == second_length && same_keyword(argv[2], row.second.data()))) {
      row.run(argv);
      return;
    }
  }
  if (first_of_keyword == nullptr || first_of_keyword->other == otherwise::no_command)
    out_str(no_command_message);
}

}  // namespace htmlpieces
