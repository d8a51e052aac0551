// The Windows text convention, both ways, as the Windows C runtime's text
// streams have it: on writing, each LF goes out as CR LF; on reading a file,
// every CR is dropped and the first 0x1A ends the text.
#pragma once

#include <cstddef>

namespace htmlpieces {

// Copies `size` bytes to `to` with each LF turned into CR LF; returns the
// bytes written, at most twice `size`, which `to` has room for.
std::size_t expand_line_ends(char* to, const char* from, std::size_t size);

// Drops every CR of `block` in place, up to its first 0x1A if it holds one;
// returns the bytes kept and tells whether a 0x1A ended the text.
std::size_t keep_text(char* block, std::size_t size, bool& ended);

}  // namespace htmlpieces
