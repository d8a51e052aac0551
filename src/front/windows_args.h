// Windows: the command line and the program path as the bytes of the
// system's ANSI code page, with no look-alike for a character it lacks.
#pragma once

#include <cstddef>

namespace htmlpieces {

// The UTF-16 arguments that the C runtime split, as ANSI code page strings
// in this file's own storage; each character the code page lacks is "?".
// `argc` is cut only if it exceeds what any Windows command line can hold.
char** ansi_arguments(int& argc, wchar_t** wide);

// Writes the running program's path in the ANSI code page, cut to size - 1
// bytes; false when the system cannot tell.
bool ansi_program_path(char* path, std::size_t size);

}  // namespace htmlpieces
