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

// From now on `stop(code)` is called when the process is asked to stop:
// SIGTERM, SIGINT, SIGHUP or SIGQUIT (Windows: Ctrl+C, Ctrl+Break, the
// console's closing, a log-off or a shutdown).  A stop the process was
// started ignoring (nohup's SIGHUP, a background job's SIGINT) stays
// ignored.  POSIX calls `stop` on the thread it interrupts, Windows on a
// thread of its own; a `stop` that returns lets the run go on until it
// calls end_by_stop, and on Windows its thread waits for that.  Nothing can
// catch SIGKILL, TerminateProcess or a power loss.
void catch_stops(void (*stop)(int code));
// Ends the process as the stop `code` ends a program that does not catch
// it, so that whoever started the run sees it was stopped.
[[noreturn]] void end_by_stop(int code);
// Waits, never to return, while a stop caught on a thread of its own
// (Windows) ends the process.
[[noreturn]] void await_end();

// ---------------------------------------------------------- files and I/O

// Writes `bytes` to `fd`, retrying short writes; the bytes written, all of
// them unless a write failed.
std::size_t write_all(int fd, const char* bytes, std::size_t size);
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

// ------------------------------------------- what a run does to a file
// (The promise that a file ends whole or as it was: stream/whole_file.h.)

// Where standard output goes, when it is a regular file.
struct output_place {
  bool regular = false;    // a regular file: its bytes can be cut and put back
  bool appends = false;    // every write goes to the end, wherever `at` stands
  std::int64_t at = -1;    // where the descriptor stands
  std::int64_t size = -1;  // the file's length
  std::uint32_t mode = 0;  // the file's permission bits, set-user-ID and set-group-ID too
};
output_place where_output_goes(int fd);
// The length of the file `fd` writes, or -1.
std::int64_t file_size(int fd);
// Where the next write to `fd` goes, or -1.
std::int64_t file_position(int fd);
// Moves where the next write to `fd` goes.
void set_file_position(int fd, std::int64_t at);
// Ends the file written through `fd` at `size` bytes; false where it cannot.
bool cut_file(int fd, std::int64_t size);
// Reads `size` bytes from `at` on, without moving the file's position;
// false unless all of them were read.
bool read_file_at(int fd, char* bytes, std::size_t size, std::int64_t at);
// Writes `size` bytes at `at`, without moving the file's position; false
// unless all of them were written.
bool write_file_at(int fd, const char* bytes, std::size_t size, std::int64_t at);
// Gives the file back the set-user-ID and set-group-ID bits of `mode` that
// the system cleared when it was written or cut; only the file's owner (or
// root) may set them, and for anyone else they stay cleared.
void restore_mode(int fd, std::uint32_t mode);

// How bytes written over a file's own bytes can go
// (page_room_posix.cpp, page_room_windows.cpp).

// True where the file system is known to write over [from, to) of the file
// in the blocks the file has: no new block is taken, so putting old bytes
// back cannot fail for want of room.
bool overwrites_in_place(int fd, std::int64_t from, std::int64_t to);

enum class page_room : unsigned char {
  none,      // the file or its disk cannot take the whole page: nothing is written
  in_place,  // the page's room is made, and it may be written over the file
  beside,    // written beside the file first, then cloned over its bytes
};
struct page_plan {
  page_room room = page_room::none;
  // beside: where the copy goes, a file of its own on the same disk that no
  // name leads to and that goes when it is closed or the process ends
  // (`fd` itself, past its end, where the system makes no such file), and
  // where in it; beside_at is `at` modulo `block`, the unit of a clone.
  int beside_fd = -1;
  std::int64_t beside_at = -1;
  std::int64_t block = 1;
};
// Makes sure that a page of `size` bytes can be written over the file of
// `fd` from `at` on: within the process's file size limit, and with its
// room reserved or free on the disk.  On a disk known to overwrite in place
// the room is what the page adds to the file, or fills in of its holes, and
// it is reserved.  Everywhere else (a file system that copies on writing,
// blocks shared with a copy, a layer or a network disk, any file system
// not known) the page goes beside the file, to be cloned over it: only where
// the clone works, the whole page fits in the free room, and the copy beside
// stays within the size limit.  `beside_only` asks for beside alone.
// `free_room` is the copy plan's.  none leaves the file and the disk's free
// room as they were.
page_plan make_page_room(int fd, std::int64_t at, std::uint64_t size, std::uint64_t free_room,
                         bool beside_only);
// Clones [from, from + size) of `from_fd`'s file over [to, to + size) of
// `to_fd`'s; from and to are multiples of the plan's block, and so is size
// unless the range ends where `from_fd`'s file does and `to_fd`'s ends no
// later.  False, the file's bytes as they were, where the system cannot.
bool clone_over(int to_fd, int from_fd, std::int64_t from, std::int64_t to, std::uint64_t size);

}  // namespace htmlpieces
