// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// POSIX systems, Linux first: the path of the running program's own file
// (platform.h).  The path the system was asked to start is resolved here,
// as the system resolves it; the system's own record, /proc/self/exe, costs
// a lookup in /proc that is dearer than the whole walk, and is asked only
// where the walk could name another file than the one running.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

#ifdef __linux__
#include <sys/auxv.h>
#include <sys/syscall.h>
#endif

namespace htmlpieces {
namespace {

// The longest path the system records as the running file, its terminator
// included, and the most symbolic links it follows in one path.  A walk
// starts in a buffer that fits the paths met in practice: a first touch of
// another page of the stack costs a fault, dearer than the walk.  Where that
// is too small, it starts again in one that holds a working folder and a
// path started from it, each of the longest the system takes: the path
// resolved may be as long as the system's record, the text on the way is
// longer.
constexpr std::size_t longest_path = 4096;
constexpr std::size_t usual_path = 512;
constexpr std::size_t longest_walk = 2 * longest_path;
constexpr int most_links = 40;

// Paths whose links the system follows as descriptors, not as text: an
// execveat or fexecve start is named by one of these.
constexpr const char* descriptor_paths[] = {"/dev/fd/", "/proc/"};

// The path the system was asked to start, as the caller spelled it.
const char* started_path() {
#ifdef __linux__
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the system hands the address as a number
  return reinterpret_cast<const char*>(getauxval(AT_EXECFN));
#else
  return nullptr;
#endif
}

bool names_a_descriptor(const char* started) {
  for (const char* prefix : descriptor_paths)
    if (std::strncmp(started, prefix, std::strlen(prefix)) == 0)
      return true;
  return false;
}

// A "#!" line makes the system start its program with the script's path,
// the very string it was asked to start, as one of the arguments; where no
// argument equals that string, no script started the program.
bool may_be_script(const char* started, int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], started) == 0)
      return true;
  return false;
}

// One call of the system tells whether any name on the path is a symbolic
// link: openat2 refuses to follow one (RESOLVE_NO_SYMLINKS, a constant of
// the kernel's headers, which a C library's do not all carry).  False too
// where the call is missing or refused: the walk then asks name by name.
bool free_of_links(const char* started) {
#if defined(__linux__) && defined(SYS_openat2)
  constexpr std::uint64_t resolve_no_symlinks = 0x04;
  struct {
    std::uint64_t flags, mode, resolve;
  } how = {O_PATH | O_CLOEXEC, 0, resolve_no_symlinks};
  const long fd = syscall(SYS_openat2, AT_FDCWD, started, &how, sizeof how);
  if (fd < 0)
    return false;
  close(static_cast<int>(fd));
  return true;
#else
  (void)started;
  return false;
#endif
}

// One buffer for a walk: the resolved path grows from its start ("" is the
// root folder), the part still to walk stands at its end.  Without links on
// the way, "." and ".." are taken out by their names alone.
struct walk {
  char* bytes;
  std::size_t size;
  bool follow_links;
  std::size_t done = 0;
  std::size_t rest = size;
  bool too_long = false;  // failed for want of room in the buffer alone
};

bool out_of_room(walk& w) {
  w.too_long = true;
  return false;
}

// The resolved path begins at the working folder, which the system holds
// resolved already.
bool begin_walk(walk& w, const char* started) {
  const std::size_t size = std::strlen(started);
  if (size + 2 > w.size)
    return out_of_room(w);
  w.rest = w.size - size;
  std::memcpy(w.bytes + w.rest, started, size);
  if (started[0] == '/')
    return true;
  if (getcwd(w.bytes, w.rest - 1) == nullptr)
    return errno == ERANGE ? out_of_room(w) : false;
  if (w.bytes[0] != '/')
    return false;
  w.done = std::strlen(w.bytes);
  if (w.done == 1)
    w.done = 0;
  return true;
}

void leave_folder(walk& w) {
  while (w.done > 0 && w.bytes[--w.done] != '/') {
  }
}

// Puts the link's target, `size` bytes at `target`, before the rest of the
// walk, and starts again at the root for an absolute one.
void follow(walk& w, std::size_t parent, const char* target, std::size_t size) {
  w.bytes[--w.rest] = '/';
  w.rest -= size;
  std::memmove(w.bytes + w.rest, target, size);
  w.done = w.bytes[w.rest] == '/' ? 0 : parent;
}

// Adds the next name to the resolved path and follows it where it is a
// link.  False where the system would refuse the path, where the buffer is
// too small, or inside /proc, whose links are not text.
bool step(walk& w, std::size_t size, int& links) {
  const std::size_t parent = w.done;
  if (parent + 2 > w.rest)
    return out_of_room(w);
  w.bytes[parent] = '/';
  std::memmove(w.bytes + parent + 1, w.bytes + w.rest, size);
  w.rest += size;
  w.done = parent + 1 + size;
  w.bytes[w.done] = '\0';
  if (w.done == 5 && std::memcmp(w.bytes, "/proc", 5) == 0)
    return false;
  if (!w.follow_links)
    return true;
  char* target = w.bytes + w.done + 1;
  const std::size_t room = w.rest - w.done - 1;
  if (room < 2)
    return out_of_room(w);
  const ssize_t got = readlink(w.bytes, target, room);
  if (got < 0)
    return errno == EINVAL;  // not a link
  if (static_cast<std::size_t>(got) == room)
    return out_of_room(w);
  if (got == 0 || ++links > most_links)
    return false;
  follow(w, parent, target, static_cast<std::size_t>(got));
  return true;
}

bool resolve(walk& w, const char* started) {
  if (!begin_walk(w, started))
    return false;
  int links = 0;
  while (w.rest < w.size) {
    if (w.bytes[w.rest] == '/') {
      ++w.rest;
      continue;
    }
    const char* name = w.bytes + w.rest;
    const void* slash = std::memchr(name, '/', w.size - w.rest);
    const std::size_t size = slash != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(slash) - name)
                                 : w.size - w.rest;
    if (size == 1 && name[0] == '.') {
      w.rest += size;
    } else if (size == 2 && name[0] == '.' && name[1] == '.') {
      w.rest += size;
      leave_folder(w);
    } else if (!step(w, size, links)) {
      return false;
    }
  }
  return w.done > 0;
}

// The system's own record names the program's file whatever started it (a
// "#!" line, a descriptor, a file renamed since); readlink cuts a longer
// path to the bytes the guard looks at.
bool read_own_record(char (&path)[program_path_size]) {
  const ssize_t n = readlink("/proc/self/exe", path, program_path_size - 1);
  if (n <= 0)
    return false;
  path[n] = '\0';
  return true;
}

bool take_walk(char (&path)[program_path_size], const walk& w) {
  const std::size_t size = w.done < program_path_size - 1 ? w.done : program_path_size - 1;
  std::memcpy(path, w.bytes, size);
  path[size] = '\0';
  return true;
}

// Apart, so that the large buffer takes room on the stack only when needed.
[[gnu::noinline]] bool walk_long(char (&path)[program_path_size], const char* started,
                                 bool follow_links) {
  char bytes[longest_walk];
  walk w{bytes, sizeof bytes, follow_links};
  // A path longer than the system's record holds is one the record cannot
  // name either: asked, it says so.
  if (resolve(w, started) && w.done < longest_path)
    return take_walk(path, w);
  return read_own_record(path);
}

}  // namespace

bool read_program_path(char (&path)[program_path_size], int argc, char** argv) {
  const char* started = started_path();
  if (started == nullptr || started[0] == '\0' || names_a_descriptor(started) ||
      may_be_script(started, argc, argv))
    return read_own_record(path);
  const bool follow_links = !free_of_links(started);
  char bytes[usual_path];
  walk w{bytes, sizeof bytes, follow_links};
  if (resolve(w, started))
    return take_walk(path, w);
  return w.too_long ? walk_long(path, started, follow_links) : read_own_record(path);
}

}  // namespace htmlpieces
