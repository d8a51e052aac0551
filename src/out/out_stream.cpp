#include "out/out_stream.h"

#include <cerrno>
#include <cstring>

#include "out/platform_io.h"

namespace htmlpieces {
namespace {

// Large enough that a file copy moves a megabyte per system call, which is
// what keeps a copy into a regular file at the speed of cat.  It lives in
// static storage, so a short run touches only the pages it fills.
constexpr std::size_t buffer_size = std::size_t{1} << 20;

#ifdef HTMLPIECES_WINDOWS_TEXT
constexpr bool windows_text = true;
#else
constexpr bool windows_text = false;
#endif

struct out_stream {
  out_sink sink;
  void* context;
  int fd;  // the descriptor behind the sink, or -1
  std::size_t used;
  bool failed;
};

bool fd_sink(void* context, const char* bytes, std::size_t size) {
  return write_all(*static_cast<int*>(context), bytes, size);
}

int stdout_fd = 1;
char buffer[buffer_size];
out_stream stream = {fd_sink, &stdout_fd, 1, 0, false};

void put_raw(const char* bytes, std::size_t size) {
  while (size > 0 && !stream.failed) {
    if (stream.used == buffer_size) out_flush();
    std::size_t room = buffer_size - stream.used;
    std::size_t n = size < room ? size : room;
    std::memcpy(buffer + stream.used, bytes, n);
    stream.used += n;
    bytes += n;
    size -= n;
  }
}

// The Windows text convention: each LF goes out as CR LF.
void put_text(const char* bytes, std::size_t size) {
  const char* end = bytes + size;
  while (bytes < end && !stream.failed) {
    const void* lf = std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes));
    if (lf == nullptr) {
      put_raw(bytes, static_cast<std::size_t>(end - bytes));
      return;
    }
    const char* line_end = static_cast<const char*>(lf);
    put_raw(bytes, static_cast<std::size_t>(line_end - bytes));
    put_raw("\r\n", 2);
    bytes = line_end + 1;
  }
}

// Reads the file straight into the buffer, so that every write but the
// last hands the sink a full megabyte.
void copy_by_blocks(int fd) {
  while (!stream.failed) {
    if (stream.used == buffer_size) out_flush();
    long n = read_some(fd, buffer + stream.used, buffer_size - stream.used);
    if (n <= 0) return;  // end of file, or a read error, which ends it too
    stream.used += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool out_windows_text() { return windows_text; }

void out_to_fd(int fd) {
  stdout_fd = fd;
  out_to_sink(fd_sink, &stdout_fd);
  stream.fd = fd;
}

void out_to_sink(out_sink sink, void* context) {
  stream = {sink, context, -1, 0, false};
}

void out_write(const char* bytes, std::size_t size) {
  if (windows_text)
    put_text(bytes, size);
  else
    put_raw(bytes, size);
}

void out_str(const char* text) { out_write(text, std::strlen(text)); }

void out_fill(const char* tmpl, std::initializer_list<const char*> values) {
  const char* const* value = values.begin();
  const char* rest = tmpl;
  for (const char* p = std::strchr(rest, '%'); p != nullptr; p = std::strchr(p, '%')) {
    if (p[1] != 's' || value == values.end()) {
      ++p;
      continue;
    }
    out_write(rest, static_cast<std::size_t>(p - rest));
    out_str(*value++);
    rest = p = p + 2;
  }
  out_str(rest);
}

void out_repeat(const char* bytes, std::size_t size, std::int64_t count) {
  // A block of whole copies, filled once and handed over as often as needed.
  static char block[64 * 1024];
  if (size == 0 || size > sizeof block) {
    for (; count > 0 && !stream.failed; --count) out_write(bytes, size);
    return;
  }
  const auto per_block = static_cast<std::int64_t>(sizeof block / size);
  std::int64_t filled = 0;
  while (count > 0 && !stream.failed) {
    std::int64_t copies = count < per_block ? count : per_block;
    for (; filled < copies; ++filled)
      std::memcpy(block + static_cast<std::size_t>(filled) * size, bytes, size);
    out_write(block, static_cast<std::size_t>(copies) * size);
    count -= copies;
  }
}

void out_copy_fd(int fd) {
  if (stream.failed) return;
  if (stream.fd >= 0) {
    out_flush();
    if (stream.failed || copy_zero(fd, stream.fd)) return;
  }
  copy_by_blocks(fd);
}

void out_flush() {
  if (stream.used > 0 && !stream.failed)
    stream.failed = !stream.sink(stream.context, buffer, stream.used);
  stream.used = 0;
}

bool out_failed() { return stream.failed; }

}  // namespace htmlpieces
