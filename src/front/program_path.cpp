#include "front/program_path.h"

#include <cstring>

#ifdef _WIN32
#include "front/windows_args.h"
#else
#include <unistd.h>
#endif

namespace htmlpieces {
namespace {

// Copies the first `size` bytes of `from`, or as many as the guard looks at.
void copy_cut(char (&path)[program_path_size], const char* from, std::size_t size) {
  constexpr std::size_t limit = program_path_size - 1;
  const std::size_t n = size < limit ? size : limit;
  std::memcpy(path, from, n);
  path[n] = '\0';
}

#ifndef _WIN32
// The link names the running program's own file, whatever started it: a
// symbolic link, a search of PATH, or the "#!" line of a script, for which
// the path the system was asked to start (AT_EXECFN) is the script's.
// readlink cuts a longer path to the bytes the guard looks at.
bool read_exe_link(char (&path)[program_path_size]) {
  ssize_t n = readlink("/proc/self/exe", path, program_path_size - 1);
  if (n <= 0)
    return false;
  path[n] = '\0';
  return true;
}
#endif

}  // namespace

char* read_program_path(char (&path)[program_path_size], const char* fallback) {
#ifdef _WIN32
  // The path in the ANSI code page, as the arguments are; cut afterwards, so
  // that the limit counts bytes of that code page.
  if (ansi_program_path(path, program_path_size))
    return path;
#else
  if (read_exe_link(path))
    return path;
#endif
  std::size_t size = 0;
  while (size < program_path_size && fallback[size] != '\0') ++size;
  copy_cut(path, fallback, size);
  return path;
}

}  // namespace htmlpieces
