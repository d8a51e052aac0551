#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "out/platform_io.h"

#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace htmlpieces {

void prepare_stdout() {
  signal(SIGPIPE, SIG_IGN);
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

int open_for_reading(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY | O_CLOEXEC);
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

#ifdef __linux__
bool copy_zero(int in, int out) {
  struct stat info;
  // Into a regular file the page's head leaves the file's bytes at an
  // unaligned offset, where copy_file_range is slower than megabyte writes.
  if (fstat(out, &info) != 0 || S_ISREG(info.st_mode))
    return false;
  const bool into_pipe = S_ISFIFO(info.st_mode);
  // A pipe of a megabyte halves the time of a splice into it: with the
  // default 64 KiB every call soon waits for the reader.  A larger pipe is
  // left alone, and a refusal leaves the pipe as it is.
  constexpr int pipe_size = 1 << 20;
  if (into_pipe && fcntl(out, F_GETPIPE_SZ) < pipe_size)
    fcntl(out, F_SETPIPE_SZ, pipe_size);
  constexpr std::size_t chunk = std::size_t{1} << 30;
  for (;;) {
    ssize_t n = into_pipe ? splice(in, nullptr, out, nullptr, chunk, SPLICE_F_MOVE | SPLICE_F_MORE)
                          : sendfile(out, in, nullptr, chunk);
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
