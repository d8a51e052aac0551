// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The word lists in their stored order, each entry a writable array.
#include "vocab/word_lists.h"

namespace htmlpieces {
namespace {

// Each table is a writable two-dimensional array: every entry an array of
// its own, the last one empty.  The order is the order the lists are shown.
template <std::size_t count, std::size_t width>
constexpr word_list as_list(char (&table)[count][width]) {
  return {table[0], width};
}

// clang-format off
char align_entries[][8] = {"CENTER", "LEFT", "RIGHT", ""};

char frame_entries[][8] = {
  "void", "above", "below", "hsides", "lhs", "rhs", "vsides", "box", "border", ""};

char rules_entries[][8] = {"NONE", "ROWS", "COLS", "GROUPS", "ALL", ""};

char body_entries[][16] = {
  "ALINK", "BACKGROUND", "BGCOLOR", "BGPROPERTIES", "BOTTOMMARGIN", "LEFTMARGIN", "LINK",
  "MARGINHEIGHT", "MARGINWIDTH", "RIGHTMARGIN", "SCROLL", "TEXT", "TOPMARGIN", "VLINK", ""};

// The colour attributes, in another order than in the full BODY list.
char body2_entries[][8] = {"BGCOLOR", "TEXT", "LINK", "VLINK", "ALINK", ""};

char table_entries[][20] = {
  "border", "bordercolor", "bordercolordark", "bordercolorlight", "frame", "rules",
  "background", "bgcolor", "align", "cellpadding", "cellspacing", "width", "height",
  "hspace", "vspace", "summary", "style", ""};

char tr_entries[][20] = {
  "BORDERCOLOR", "BORDERCOLORDARK", "BORDERCOLORLIGHT", "BACKGROUND", "BGCOLOR", "ALIGN",
  "VALIGN", "CHAR", "CHAROFF", "HEIGHT", ""};

char td_entries[][20] = {
  "COLSPAN", "ROWSPAN", "HEADERS", "SCOPE", "ABBR", "AXIS", "BORDERCOLOR", "BORDERCOLORDARK",
  "BORDERCOLORLIGHT", "BACKGROUND", "BGCOLOR", "ALIGN", "VALIGN", "HEIGHT", "WIDTH", "NOWRAP",
  "CHAR", "CHAROFF", ""};

char input_type_entries[][16] = {
  "TEXT", "PASSWORD", "FILE", "CHECKBOX", "RADIO", "HIDDEN", "SUBMIT", "RESET", "IMAGE",
  "BUTTON", "SEARCH", "TEL", "URL", "EMAIL", "DATE", "TIME", "NUMBER", "RANGE", "COLOR",
  "DATETIME-LOCAL", "MONTH", "WEEK", ""};

// Both CENTER and MIDDLE: browsers have taken either.
char valign_entries[][16] = {"BASELINE", "BOTTOM", "CENTER", "MIDDLE", "TOP", ""};

char txt_dec_entries[][20] = {
  "none", "underline", "overline", "line-through", "underline solid", "underline double",
  "underline dotted", "underline dashed", "underline wavy", "underline red", "blink", ""};

// Shift_JIS bytes, entry i labelling entry i of the list above.  Four of
// them hold a second byte in a-z, so they must never be upper-cased.
char txt_dec_j_entries[][16] = {
  "\x90\xFC\x96\xB3\x82\xB5",                          // 線無し
  "\x89\xBA\x90\xFC",                                  // 下線
  "\x8F\xE3\x90\xFC",                                  // 上線
  "\x91\xC5\x82\xBF\x8F\xC1\x82\xB5\x90\xFC",          // 打ち消し線
  "\x89\xBA\x90\xFC\x81\x45\x8E\xC0\x90\xFC",          // 下線・実線
  "\x89\xBA\x90\xFC\x81\x45\x93\xF1\x8F\x64\x90\xFC",  // 下線・二重線
  "\x89\xBA\x90\xFC\x81\x45\x93\x5F\x90\xFC",          // 下線・点線
  "\x89\xBA\x90\xFC\x81\x45\x94\x6A\x90\xFC",          // 下線・破線
  "\x89\xBA\x90\xFC\x81\x45\x94\x67\x90\xFC",          // 下線・波線
  "\x89\xBA\x90\xFC\x81\x45\x90\xD4",                  // 下線・赤
  "\x83\x75\x83\x8A\x83\x93\x83\x4E",                  // ブリンク
  ""};
// clang-format on

}  // namespace

const word_list align_list = as_list(align_entries);
const word_list frame_list = as_list(frame_entries);
const word_list rules_list = as_list(rules_entries);
const word_list body_list = as_list(body_entries);
const word_list body2_list = as_list(body2_entries);
const word_list table_list = as_list(table_entries);
const word_list tr_list = as_list(tr_entries);
const word_list td_list = as_list(td_entries);
const word_list input_type_list = as_list(input_type_entries);
const word_list valign_list = as_list(valign_entries);
const word_list txt_dec_list = as_list(txt_dec_entries);
const word_list txt_dec_j_list = as_list(txt_dec_j_entries);

}  // namespace htmlpieces
