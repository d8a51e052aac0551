// The full path of the running program, as the operating system reports it.
#pragma once

#include <cstddef>

namespace htmlpieces {

// Room for the part of the path the guard looks at, and its terminator.
constexpr std::size_t program_path_size = 255;

// Fills `path` with the running program's path, cut to 254 bytes; where the
// system cannot tell, with `fallback` (the first argument) cut likewise.
char* read_program_path(char (&path)[program_path_size], const char* fallback);

}  // namespace htmlpieces
