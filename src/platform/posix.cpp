// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// POSIX systems, Linux first: the platform's answers (platform.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/platform.h"

#ifdef __linux__
#include <sys/sendfile.h>
#include <sys/vfs.h>
#endif

namespace htmlpieces {

// Blocked, the two signals stay pending and the write fails with EPIPE or
// EFBIG, which stops the stream; one call covers both.
void prepare_stdout() {
  sigset_t writing_fails;
  sigemptyset(&writing_fails);
  sigaddset(&writing_fails, SIGPIPE);
  sigaddset(&writing_fails, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &writing_fails, nullptr);
}

namespace {

// The stops a caller sends: timeout, systemd and web servers TERM, a
// terminal INT and QUIT, a closed terminal HUP.
constexpr int stops[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

}  // namespace

// One call a signal sets the handler and tells what was there; a stop that
// was ignored gets its ignoring back.  While the handler runs, every other
// stop waits: it would find the run being taken back.  SA_RESTART keeps a
// read of a slow input going when the handler returns (a stop in the
// middle of a step that ends the run only when the step is done).
void catch_stops(void (*stop)(int code)) {
  struct sigaction catching = {};
  catching.sa_handler = stop;
  catching.sa_flags = SA_RESTART;
  sigemptyset(&catching.sa_mask);
  for (int signal : stops) sigaddset(&catching.sa_mask, signal);
  for (int signal : stops) {
    struct sigaction before;
    if (sigaction(signal, &catching, &before) == 0 && before.sa_handler == SIG_IGN)
      sigaction(signal, &before, nullptr);
  }
}

// Async-signal-safe calls only: it may run in the handler.
void end_by_stop(int code) {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(code, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, code);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(code);
  _exit(128 + code);  // a stop whose default is to be ignored: none of these
}

void await_end() {
  for (;;) pause();
}

std::size_t write_all(int fd, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, bytes + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking standard output: wait until the reader makes room.
      pollfd ready = {fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR)
        break;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return written;
}

long read_some(int fd, char* bytes, std::size_t size) {
  for (;;) {
    ssize_t n = read(fd, bytes, size);
    if (n >= 0 || errno != EINTR)
      return static_cast<long>(n);
  }
}

// Without O_CLOEXEC: the program starts no other, and musl would spend a
// second call on setting the flag.
int open_for_reading(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return -1;
  // open() accepts a directory for reading; a directory is no text file.
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void close_file(int fd) {
  close(fd);
}

namespace {

// A megabyte halves the time of a copy into a pipe: with the default
// 64 KiB every write soon waits for the reader.  A larger pipe is left
// alone, and a refusal leaves the pipe as it is.
void enlarge_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  constexpr int pipe_size = 1 << 20;
  if (fcntl(fd, F_GETPIPE_SZ) < pipe_size)
    fcntl(fd, F_SETPIPE_SZ, pipe_size);
#else
  (void)fd;
#endif
}

}  // namespace

copy_plan plan_copy(int in, int out) {
  copy_plan plan;
  struct stat to;
  struct stat from;
  if (fstat(out, &to) != 0 || fstat(in, &from) != 0)
    return plan;
  // A small file goes through the buffer with the page around it, which
  // writes the whole page at once; only a larger one is worth a zero-copy
  // call or a larger pipe.
  constexpr off_t small_file = off_t{64} * 1024;
  const bool small = S_ISREG(from.st_mode) && from.st_size <= small_file;
  // Into a pipe or a socket the zero-copy calls hand the reader the file's
  // cached pages, not a copy: a reader that comes late would see the file
  // as it is then.  So bytes are copied everywhere but into devices.
  plan.zero_copy = S_ISCHR(to.st_mode) && !small;
  // Appending to the file being copied would never reach its end; writing
  // it from a place before its end would overwrite what is still to read.
  if (S_ISREG(to.st_mode) && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
    plan.limit = static_cast<std::uint64_t>(from.st_size);
    const int flags = fcntl(out, F_GETFL);
    const off_t at = lseek(out, 0, SEEK_CUR);
    plan.in_place = flags >= 0 && (flags & O_APPEND) == 0 && at >= 0 && at < from.st_size;
  }
  if (S_ISFIFO(to.st_mode) && !small)
    enlarge_pipe(out);
  return plan;
}

char* reserve_memory(std::size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<char*>(memory);
}

// A pipe, a socket, a terminal or a device has no place: one call tells
// them, and only a regular file is asked more.  A descriptor that appends
// writes at the end wherever it stands: before it (">>" opens at 0), and
// past it, where the file was emptied under it (": > log", logrotate's
// copytruncate).
output_place where_output_goes(int fd) {
  output_place place;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return place;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  const int flags = fcntl(fd, F_GETFL);
  if (at < 0 || flags < 0)
    return place;
  place.regular = true;
  place.appends = (flags & O_APPEND) != 0;
  place.at = at;
  place.size = info.st_size;
  place.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  return place;
}

std::int64_t file_size(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_size : -1;
}

std::int64_t file_position(int fd) {
  return lseek(fd, 0, SEEK_CUR);
}

void set_file_position(int fd, std::int64_t at) {
  lseek(fd, static_cast<off_t>(at), SEEK_SET);
}

bool cut_file(int fd, std::int64_t size) {
  int done;
  do {
    done = ftruncate(fd, static_cast<off_t>(size));
  } while (done != 0 && errno == EINTR);
  return done == 0;
}

namespace {

// pread or pwrite, to the last byte.
template <class Bytes, class Call>
bool all_at(Call call, int fd, Bytes bytes, std::size_t size, std::int64_t at) {
  while (size > 0) {
    ssize_t n = call(fd, bytes, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

}  // namespace

bool read_file_at(int fd, char* bytes, std::size_t size, std::int64_t at) {
  return all_at(pread, fd, bytes, size, at);
}

bool write_file_at(int fd, const char* bytes, std::size_t size, std::int64_t at) {
  return all_at(pwrite, fd, bytes, size, at);
}

// The system clears them on a write or a cut by anyone but root; fchmod puts
// them back for the owner, and refuses anyone else.
void restore_mode(int fd, std::uint32_t mode) {
  constexpr std::uint32_t set_ids = S_ISUID | S_ISGID;
  struct stat now;
  if ((mode & set_ids) != 0 && fstat(fd, &now) == 0 &&
      (static_cast<std::uint32_t>(now.st_mode) & set_ids) != (mode & set_ids))
    fchmod(fd, static_cast<mode_t>(mode));
}

#ifdef __linux__
bool copy_zero(int in, int out) {
  constexpr std::size_t chunk = std::size_t{1} << 30;
  for (;;) {
    ssize_t n = sendfile(out, in, nullptr, chunk);
    if (n == 0)
      return true;
    if (n < 0 && errno != EINTR)
      return false;
  }
}
#else
bool copy_zero(int, int) {
  return false;
}
#endif

}  // namespace htmlpieces
