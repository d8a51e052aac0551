// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Whole or as it was: what a run leaves in a regular file it writes.
//
// The status is always 0 and nothing goes to standard error, so the file
// itself is all a script can look at.  It ends with all of the run's output
// or as it was before the run:
// - A file written at its end (">", ">>", any descriptor standing at the
//   end, any that appends): where a write fails, the file is cut back to
//   where the run began, unless it has grown past this run's bytes
//   (another writer's follow).
// - A file written over (a descriptor before its end, "1<>"), on a disk
//   known to overwrite in place: the bytes the run writes over are held
//   first, and put back where a write fails; a run that would write over
//   more than can be held stops before it does.  On any other disk the
//   output is held until the run ends, then written beside the file and
//   cloned over it, or not written at all.
// - A page over the very file it shows: held by the stream until its length
//   is known; then its room is made on the disk before the first byte goes
//   out, or nothing is written at all (whole_page_begin, whole_page_end).
// - A run stopped by SIGTERM, SIGINT, SIGHUP or SIGQUIT (Windows: Ctrl+C,
//   Ctrl+Break, the console's closing) while it writes a regular file takes
//   back what it wrote as for a failed write, then ends by that stop.
// Taken back by the file's owner, the file keeps its set-ID bits too.
// A pipe, a socket or a terminal cannot take bytes back: a stop ends the
// run there at once, as it ends any program.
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
// The run has written all it has: output held until now goes to its file.
void whole_end();

// A page of `size` bytes is about to be written over its own file from
// where the descriptor stands; the file's `original_size` bytes are held at
// `original`, and `free_room` is the copy plan's.  False, with nothing done
// to the file, when the file or its disk cannot take the whole page: then
// nothing may be written.
bool whole_page_begin(std::uint64_t size, std::uint64_t free_room, const char* original,
                      std::size_t original_size);
// The page went out through whole_write, `written` whole or not: the file
// ends with the page, or gets its old bytes back.
void whole_page_end(bool written);

}  // namespace htmlpieces
