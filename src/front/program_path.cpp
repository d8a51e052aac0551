#include "front/program_path.h"

#include <cstring>

#ifdef _WIN32
#include "front/windows_args.h"
#else
#include <unistd.h>
#endif

namespace htmlpieces {

char* read_program_path(char (&path)[program_path_size], const char* fallback) {
  constexpr std::size_t limit = program_path_size - 1;
#ifdef _WIN32
  // The path in the ANSI code page, as the arguments are; cut afterwards, so
  // that the limit counts bytes of that code page.
  if (ansi_program_path(path, program_path_size))
    return path;
#else
  // The link names the program itself even when it was started through a
  // symbolic link or found on PATH; readlink cuts a longer path.
  ssize_t n = readlink("/proc/self/exe", path, limit);
  if (n > 0) {
    path[n] = '\0';
    return path;
  }
#endif
  std::strncpy(path, fallback, limit);
  path[limit] = '\0';
  return path;
}

}  // namespace htmlpieces
