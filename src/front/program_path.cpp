#include "front/program_path.h"

#include <cstring>

#ifdef _WIN32
#include "front/windows_args.h"
#else
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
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
// The longest path the system starts a program by, and the longest folder
// it reports.
constexpr std::size_t path_max = 4096;

// openat2's argument, and its flag that refuses every symbolic link on the
// way (Linux 5.6 and later; the C library need not know them).
struct open_how {
  std::uint64_t flags;
  std::uint64_t mode;
  std::uint64_t resolve;
};
constexpr std::uint64_t resolve_no_symlinks = 0x04;

bool holds_no_symbolic_link(const char* name) {
#ifdef SYS_openat2
  open_how how = {O_PATH | O_CLOEXEC, 0, resolve_no_symlinks};
  long fd = syscall(SYS_openat2, AT_FDCWD, name, &how, sizeof how);
  if (fd < 0)
    return false;
  close(static_cast<int>(fd));
  return true;
#else
  (void)name;
  return false;
#endif
}

// Adds the components of `name` to the absolute path in `whole` (`size`
// bytes, no final slash; the root is empty), with "." left out and ".."
// taking the last component away.  0 when the result would not fit.
std::size_t add_components(char* whole, std::size_t size, std::size_t capacity, const char* name) {
  while (*name != '\0') {
    const char* end = name;
    while (*end != '\0' && *end != '/') ++end;
    const auto n = static_cast<std::size_t>(end - name);
    if (n == 2 && name[0] == '.' && name[1] == '.') {
      while (size > 0 && whole[--size] != '/') {
      }
    } else if (n > 1 || (n == 1 && name[0] != '.')) {
      if (size + 1 + n >= capacity)
        return 0;
      whole[size++] = '/';
      std::memcpy(whole + size, name, n);
      size += n;
    }
    name = *end == '/' ? end + 1 : end;
  }
  return size;
}

// True when `name` is an absolute path with no empty, "." or ".."
// component: the path the system reports, as it stands.
bool is_plain_absolute(const char* name) {
  if (name[0] != '/')
    return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (p[0] != '/')
      continue;
    const char* next = p + 1;
    if (next[0] == '.' && next[1] == '.')
      ++next;
    if (next[0] == '.')
      ++next;
    if (next[0] == '/' || (next[0] == '\0' && next != p + 1))
      return false;
  }
  return true;
}

// `started` made absolute with the working folder, "." and ".." taken out.
// Its own function: the common start by a plain absolute path needs none
// of its stack, which would cost a page of its own.
[[gnu::noinline]] bool join_started_path(char (&path)[program_path_size], const char* started) {
  char whole[2 * path_max];
  std::size_t size = 0;
  if (started[0] != '/') {
    if (getcwd(whole, path_max) == nullptr || whole[0] != '/')
      return false;
    size = std::strlen(whole);
    if (size == 1)
      size = 0;  // the root
  }
  size = add_components(whole, size, sizeof whole, started);
  if (size == 0)
    return false;  // too long, or the root itself: no program
  copy_cut(path, whole, size);
  return true;
}

// The path the program was started by (the first argument of execve), when
// no component of it is a symbolic link: then, made absolute and plain, it
// is the path /proc/self/exe reports, for two or three cheap calls instead
// of a lookup in /proc, which costs about a tenth of a run.
bool read_started_path(char (&path)[program_path_size]) {
  // The auxiliary vector holds the address as an integer.
  const auto* started = reinterpret_cast<const char*>(  // NOLINT(performance-no-int-to-ptr)
      getauxval(AT_EXECFN));
  if (started == nullptr || !holds_no_symbolic_link(started))
    return false;
  if (!is_plain_absolute(started))
    return join_started_path(path, started);
  copy_cut(path, started, std::strlen(started));
  return true;
}

// The link names the program itself even when it was started through a
// symbolic link or found on PATH; readlink cuts a longer path.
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
  if (read_started_path(path) || read_exe_link(path))
    return path;
#endif
  std::size_t size = 0;
  while (size < program_path_size && fallback[size] != '\0') ++size;
  copy_cut(path, fallback, size);
  return path;
}

}  // namespace htmlpieces
