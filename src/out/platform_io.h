// The few calls to the operating system that the output stream and the file
// reader make, in one place so that each platform has one small file.
#pragma once

#include <cstddef>

namespace htmlpieces {

// Readies standard output for the run: a reader that closes the pipe early
// must end the writing, not the process.
void prepare_stdout();
// Writes all of `bytes` to `fd`, retrying short writes; false on failure.
bool write_all(int fd, const char* bytes, std::size_t size);
// Reads at most `size` bytes; 0 at the end, -1 on a read error.
long read_some(int fd, char* bytes, std::size_t size);
// Opens an existing regular-or-special file for reading; -1 when it cannot
// be opened or names a directory.
int open_for_reading(const char* path);
void close_file(int fd);
// Copies `in` to its end into `out` with the kernel's zero-copy calls, where
// they are the fastest way for this kind of `out`.  True when the input has
// reached its end; false when the rest (all of it, or what follows the point
// where a call was refused or failed) is left to a read and write loop,
// which tells a read error from a write error.
bool copy_zero(int in, int out);

}  // namespace htmlpieces
