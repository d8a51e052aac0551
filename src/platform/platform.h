// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Everything the program asks of the operating system, behind one small
// interface; posix.cpp and windows.cpp each hold one system's answers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace htmlpieces {

// Marks a large zeroed buffer that goes after all other zeroed data, so that
// the small state every run touches shares a page with the C library's.
#if defined(__ELF__) && defined(__x86_64__)
#define HTMLPIECES_LARGE_BUFFER __attribute__((section(".lbss")))
#else
#define HTMLPIECES_LARGE_BUFFER
#endif

// ------------------------------------------------------------ the process

// Room for the part of the program's path that the guard looks at, and its
// terminator.
constexpr std::size_t program_path_size = 255;

// Fills `path` with the path of the running program's own file, cut to 254
// bytes; false when the system cannot tell.  `argv` holds the process's
// `argc` arguments: one of them may be the path of a script whose "#!"
// line started the program.
bool read_program_path(char (&path)[program_path_size], int argc, char** argv);

// Windows: the UTF-16 arguments that the C runtime split, as ANSI code page
// strings in storage of the platform's own; each character the code page
// lacks is "?".  `argc` is cut only if it exceeds what any Windows command
// line can hold.  (The entry of other systems gets bytes already.)
char** ansi_arguments(int& argc, wchar_t** wide);

// Readies the process for the run: a reader that closes the pipe early, or
// a limit on the size of the file written, must end the writing, not the
// process.
void prepare_stdout();

// ---------------------------------------------------------- files and I/O

// Writes all of `bytes` to `fd`, retrying short writes; false on failure.
bool write_all(int fd, const char* bytes, std::size_t size);
// Reads at most `size` bytes; 0 at the end, -1 on a read error.
long read_some(int fd, char* bytes, std::size_t size);
// Opens an existing regular-or-special file for reading; -1 when it cannot
// be opened or names a directory.
int open_for_reading(const char* path);
// Closes a descriptor that open_for_reading gave.
void close_file(int fd);

// How a copy of one file into a descriptor goes.
struct copy_plan {
  // More bytes than any file holds: a limit that is never reached.
  static constexpr std::uint64_t to_the_end = UINT64_MAX;
  // The most bytes to take from the file: to_the_end, or, when the file is
  // the very file written to, the bytes it held when the copy began.
  std::uint64_t limit = to_the_end;
  // The kernel's zero-copy call may move the bytes: `out` consumes them
  // before the call returns (a character device such as /dev/null).
  bool zero_copy = false;
  // `out` is the very file copied, written at a place before its end (not
  // appended to): the copy would overwrite bytes it has not read yet.
  bool in_place = false;
  // Where the file is written in place: the bytes free on its volume, where
  // the system tells them only through the file as opened for reading
  // (Windows); to_the_end where they are asked of `out` when needed.
  std::uint64_t free_room = to_the_end;
};
// The bytes to ask of one read: `room`, or what is left of `limit`.
inline std::size_t within(std::size_t room, std::uint64_t limit) {
  return limit < room ? static_cast<std::size_t>(limit) : room;
}
// Looks at both ends of a copy of `in` into `out`, and enlarges `out` when
// it is a pipe that the copy may fill more than once.
copy_plan plan_copy(int in, int out);
// Copies `in` to its end into `out` with the kernel's zero-copy call.  True
// when the input has reached its end; false when the rest (all of it, or
// what follows the point where a call was refused or failed) is left to a
// read and write loop, which tells a read error from a write error.
bool copy_zero(int in, int out);

// Zeroed memory of `size` bytes of the program's own, or nullptr; for the
// one copy that must hold a whole file.  It lasts until the process ends.
char* reserve_memory(std::size_t size);

// A page written over its own file: the file is first made to take the
// whole page, and ends with it; where a write fails even so, the file gets
// its old bytes back.
//
// Where the next write to `fd` goes, or -1.
std::int64_t file_position(int fd);
// Makes sure that `size` bytes can be written to the file of `fd` from `at`:
// within the process's file size limit, and with the room reserved on the
// file system (or, where it reserves nothing, free: `free_room` as the copy
// plan found it).  False when they cannot be, with the file as it was.
bool reserve_file_room(int fd, std::int64_t at, std::uint64_t size, std::uint64_t free_room);
// Ends the file written through `fd` where the writing has reached.
void cut_file_here(int fd);
// Puts back the bytes from `at` on of a file that held `bytes` and ends it
// where it ended.
void restore_file(int fd, std::int64_t at, const char* bytes, std::size_t size);

}  // namespace htmlpieces
