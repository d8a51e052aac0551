// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The one output stream: every byte the program writes passes through here.
//
// A buffer over a sink (standard output, or memory for tests and the fuzzer),
// flushed when it fills and once at the end of the run.  When the program is
// built with HTMLPIECES_WINDOWS_TEXT, it follows the Windows text convention
// (windows_text.h): every LF written goes out as CR LF, and a copied file
// loses its CRs and ends at its first 0x1A.  After the first failed write
// the stream writes nothing more; no error is ever reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/platform.h"

namespace htmlpieces {

// Receives a block of bytes; returns false when the block could not be
// written whole (the reader has gone, the disk is full, ...).
using out_sink = bool (*)(void* context, const char* bytes, std::size_t size);

// True when this build writes LF as CR LF.
bool out_windows_text();

// Points the stream at a file descriptor (the program's entry points it at
// standard output; until then it writes nothing).
void out_to_fd(int fd);
// Points the stream at a caller's sink; the stream is emptied and its
// failure flag cleared.
void out_to_sink(out_sink sink, void* context);

// A literal with "%s" where values go, split into its pieces when the
// program is compiled.  Only "%s" is a placeholder; any other "%" is text.
struct out_template {
  static constexpr std::size_t max_values = 5;
  std::string_view text[max_values + 1];  // the pieces around the placeholders
  std::size_t values = 0;                 // the number of placeholders
  std::size_t size = 0;                   // the bytes of all pieces together

  consteval out_template(const char* tmpl) {  // NOLINT: literals convert implicitly
    const char* piece = tmpl;
    const char* p = tmpl;
    for (; *p != '\0'; ++p) {
      if (p[0] != '%' || p[1] != 's')
        continue;
      // A sixth placeholder would write past `text`, which stops the compile.
      text[values++] = std::string_view(piece, static_cast<std::size_t>(p - piece));
      piece = ++p + 1;
    }
    text[values] = std::string_view(piece, static_cast<std::size_t>(p - piece));
    for (std::size_t i = 0; i <= values; ++i) size += text[i].size();
  }
};

// Claims `size` bytes at the end of the buffer for the caller to fill in
// place, or gives nullptr when they do not fit or when line ends must be
// converted: then the caller writes through out_write.
char* out_claim(std::size_t size);

// Copies `text` to `to` and returns the end of the copy.  Pieces of a tag
// are short: below 33 bytes they move in at most two overlapping stores.
inline char* out_copy(char* to, std::string_view text) {
  const char* from = text.data();
  const std::size_t size = text.size();
  if (size > 32) {
    std::memcpy(to, from, size);
  } else if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + size - 2, from + size - 2, 2);
  } else if (size == 1) {
    *to = *from;
  }
  return to + size;
}

// out_write's way for bytes that out_claim refuses.
void out_write_through(const char* bytes, std::size_t size);

// Inline, like out_fill: most writes are a few bytes that fit.
inline void out_write(const char* bytes, std::size_t size) {
  if (char* to = out_claim(size))
    out_copy(to, std::string_view(bytes, size));
  else
    out_write_through(bytes, size);
}

// Writes a NUL-terminated string, its terminator left out.
inline void out_str(const char* text) {
  out_write(text, std::strlen(text));
}

// out_fill's way for a line that out_claim refuses.
void out_fill_by_pieces(const out_template& tmpl, std::initializer_list<std::string_view> values);

// Writes `tmpl` with its placeholders filled by `values` in order, each
// inserted byte for byte: a "%" inside a value is never read as a directive.
// Inline, so that the pieces of a literal template are copied with sizes
// known when the program is compiled.
inline void out_fill(const out_template& tmpl, std::initializer_list<std::string_view> values) {
  const std::size_t filled = tmpl.values < values.size() ? tmpl.values : values.size();
  const std::string_view* value = values.begin();
  std::size_t size = tmpl.size;
  for (std::size_t i = 0; i < filled; ++i) size += value[i].size();
  char* to = out_claim(size);
  if (to == nullptr) {
    out_fill_by_pieces(tmpl, values);
    return;
  }
  for (std::size_t i = 0; i < tmpl.values; ++i) {
    to = out_copy(to, tmpl.text[i]);
    if (i < filled)
      to = out_copy(to, value[i]);
  }
  out_copy(to, tmpl.text[tmpl.values]);
}

// Writes `size` bytes `count` times, a buffer at a time.
void out_repeat(const char* bytes, std::size_t size, std::int64_t count);
// How a copy of the open file `fd` into the stream goes (see copy_plan); a
// pipe behind the stream is enlarged for it.  A memory sink takes all.
copy_plan out_plan_copy(int fd);
// Copies an open file descriptor to its end (or its first read error, or
// the plan's limit), as file text: in the Windows text convention every CR
// dropped and the first 0x1A ending it.  The kernel's zero-copy call is
// used where the plan allows it.
void out_copy_fd(int fd, const copy_plan& plan);
// Writes out what the buffer holds.
void out_flush();
// Flushes for the last time, and writes a page over its own file.
void out_finish();
// The page is written over the very file it shows, whose `size` bytes are
// held at `bytes` until the end of the run: the stream keeps the whole page
// until out_finish, where it is written whole, the file ending with it, or,
// where the file or the system cannot take all of it, not at all.
// `free_room` is the copy plan's.
void out_write_over_file(const char* bytes, std::size_t size, std::uint64_t free_room);
// The held file's text goes here, in the convention's file text.
void out_held_file_here();
// Drops what the buffer holds and writes nothing more in this run.
void out_discard();
// True once a write has failed.
bool out_failed();

}  // namespace htmlpieces
