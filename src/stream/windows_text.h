// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The Windows text convention, both ways, as the Windows C runtime's text
// streams have it: on writing, each LF goes out as CR LF; on reading a file,
// every CR is dropped and the first 0x1A ends the text.  A copied file goes
// both ways at once, from the block read straight into the output.
#pragma once

#include <cstddef>
#include <span>

namespace htmlpieces {

// One way of carrying out the convention: on the processor's vector
// instructions of one width, or byte by byte.  Each stores at most twice
// `size` bytes at `to`, some of them past what it returns.
struct text_kernel {
  const char* name;
  // True when this processor (and its system) runs the kernel.
  bool (*runs_here)();
  // Copies `size` bytes to `to` with each LF turned into CR LF; returns the
  // bytes written.
  std::size_t (*expand)(char* to, const char* from, std::size_t size);
  // Copies `size` bytes read from a file to `to` as they must be written:
  // each CR dropped and each LF turned into CR LF, up to the first 0x1A;
  // returns the bytes written and tells whether a 0x1A ended the text.
  std::size_t (*file_text)(char* to, const char* from, std::size_t size, bool& ended);
};

// Every kernel of this build, the byte-by-byte one first.
std::span<const text_kernel> text_kernels();
// The fastest kernel that runs here; the processor is asked once, on the
// first call, which only a copied file makes.
const text_kernel& fastest_text_kernel();
// LF to CR LF for the short texts of the program's own, without asking the
// processor anything: the widest kernel every processor of the build runs.
std::size_t expand_line_ends(char* to, const char* from, std::size_t size);
// The bytes that `file_text` writes for these bytes of a file, known before
// any is written.
std::size_t file_text_size(const char* from, std::size_t size);

}  // namespace htmlpieces
