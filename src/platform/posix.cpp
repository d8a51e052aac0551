// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// POSIX systems, Linux first: the platform's answers (platform.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"

#ifdef __linux__
#include <sys/sendfile.h>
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

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking standard output: wait until the reader makes room.
      pollfd ready = {fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR)
        return false;
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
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

std::int64_t file_position(int fd) {
  return lseek(fd, 0, SEEK_CUR);
}

namespace {

bool beyond_size_limit(std::uint64_t end) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         end > limit.rlim_cur;
}

}  // namespace

// fallocate itself, never posix_fallocate: where the file system cannot
// reserve, the C library would write zeros, over the file's own bytes.  A
// file system that cannot (ext2, NFS before 4.2, some FUSE ones) is trusted
// only with room for the whole page free, since one that copies on writing
// needs new blocks even where it overwrites.
bool reserve_file_room(int fd, std::int64_t at, std::uint64_t size, std::uint64_t) {
  const std::uint64_t end = static_cast<std::uint64_t>(at) + size;
  struct stat info;
  struct statvfs room;
  if (at < 0 || beyond_size_limit(end) || fstat(fd, &info) != 0 || fstatvfs(fd, &room) != 0 ||
      room.f_frsize == 0)
    return false;
  const auto blocks = [&](std::uint64_t bytes) {
    return bytes / room.f_frsize + (bytes % room.f_frsize != 0);
  };
  // More blocks past the file's than are free, and the reservation is not
  // tried: ext4 marks the file changed, and keeps the blocks it found, when
  // it runs out.  (The blocks kept for root are not counted: the program
  // runs as anyone, a CGI script's user above all.)
  const std::uint64_t file_blocks = blocks(static_cast<std::uint64_t>(info.st_size));
  if (blocks(end) > file_blocks && blocks(end) - file_blocks > room.f_bavail)
    return false;
#ifdef __linux__
  int done;
  do {
    done = fallocate(fd, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(size));
  } while (done != 0 && errno == EINTR);
  if (done == 0)
    return true;
  if (errno != EOPNOTSUPP && errno != ENOSYS)
    return false;
#endif
  return blocks(size) <= room.f_bavail;
}

void cut_file_here(int fd) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at >= 0)
    while (ftruncate(fd, at) != 0 && errno == EINTR) {
    }
}

void restore_file(int fd, std::int64_t at, const char* bytes, std::size_t size) {
  for (auto from = static_cast<std::size_t>(at); from < size;) {
    ssize_t n = pwrite(fd, bytes + from, size - from, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    from += static_cast<std::size_t>(n);
  }
  while (ftruncate(fd, static_cast<off_t>(size)) != 0 && errno == EINTR) {
  }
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
