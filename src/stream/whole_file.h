// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Whole or as it was: what a run leaves in a regular file it writes.
//
// The status is always 0 and nothing goes to standard error, so the file
// itself is all a script can look at.  It ends with all of the run's output
// or as it was before the run:
// - A file written at its end (">", ">>", any descriptor standing at the
//   end): where a write fails, the file is cut back to where the run began,
//   unless it has grown past this run's bytes (another writer's follow).
// - A file written over (a descriptor before its end, "1<>"): the bytes
//   the run writes over are held first, and put back where a write fails.
// - A page over the very file it shows: held by the stream until its length
//   is known; then its room is made on the disk before the first byte goes
//   out, or nothing is written at all (whole_page_begin, whole_page_end).
// A pipe, a socket or a terminal cannot take bytes back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace htmlpieces {

// The most the program holds of a file's bytes: far more than any page, and
// little enough that the small machines that run CGI scripts have it to
// spare, in a 32-bit address space too.
constexpr std::uint64_t most_held = std::uint64_t{256} << 20;

// The run writes to `fd` from now on; nothing is asked of it until the first
// write.
void whole_to_fd(int fd);
// Writes all of `bytes` to the run's descriptor.  False when not all of
// them could be written: then what this run wrote to a regular file has
// been taken back, and nothing more may be written.
bool whole_write(const char* bytes, std::size_t size);

// A page of `size` bytes is about to be written over its own file from
// where the descriptor stands; `free_room` is the copy plan's.  False, with
// nothing done to the file, when the file or its disk cannot take the whole
// page: then nothing may be written.
bool whole_page_begin(std::uint64_t size, std::uint64_t free_room);
// The page went out through whole_write, `written` whole or not: the file
// ends with the page, or gets back its old bytes, held at `original`.
void whole_page_end(bool written, const char* original, std::size_t original_size);

}  // namespace htmlpieces
