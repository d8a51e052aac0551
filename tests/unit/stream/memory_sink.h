// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Points the output stream at a string for the length of a test.
#pragma once

#include <cstddef>
#include <string>

#include "stream/out_stream.h"

namespace htmlpieces {

struct memory_sink {
  std::string bytes;
  // Refuses any block that would take the total past this many bytes.
  std::size_t capacity = std::string::npos;
  int blocks = 0;

  memory_sink() { out_to_sink(take, this); }
  ~memory_sink() { out_to_fd(1); }

  static bool take(void* context, const char* data, std::size_t size) {
    auto* self = static_cast<memory_sink*>(context);
    ++self->blocks;
    if (self->capacity != std::string::npos && self->bytes.size() + size > self->capacity)
      return false;
    self->bytes.append(data, size);
    return true;
  }
};

// `text` with each LF as CR LF, byte by byte: the model of the fast paths.
inline std::string with_crlf(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// The bytes a native-convention text comes out as in this build.
inline std::string as_built(std::string text) {
  return out_windows_text() ? with_crlf(text) : text;
}

}  // namespace htmlpieces
