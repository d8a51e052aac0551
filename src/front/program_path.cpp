#include "front/program_path.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace htmlpieces {

char* read_program_path(char (&path)[program_path_size], const char* fallback) {
  constexpr std::size_t limit = program_path_size - 1;
#ifdef _WIN32
  // Cuts a longer path to the buffer's size, terminator included.
  DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(program_path_size));
  if (n > 0) {
    path[n < limit ? n : limit] = '\0';
    return path;
  }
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
