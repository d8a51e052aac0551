// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The output stream's buffer and sinks: literals and filled templates in,
// files copied through, flushed when full and once at the end.
#include "stream/out_stream.h"

#include <cstring>

#include "platform/platform.h"
#include "stream/whole_file.h"
#include "stream/windows_text.h"

namespace htmlpieces {
namespace {

#ifdef HTMLPIECES_WINDOWS_TEXT
constexpr bool windows_text = true;
#else
constexpr bool windows_text = false;
#endif

// In the native convention, large enough that a file copy moves a megabyte
// per system call, which is what keeps a copy into a regular file at the
// speed of cat.  With Windows text every byte passes through the processor
// anyway, and a smaller buffer stays in its cache with the block read.  It
// lives in static storage, so a short run touches only the pages it fills.
constexpr std::size_t buffer_size = std::size_t{1} << (windows_text ? 18 : 20);

struct out_stream {
  out_sink sink;
  void* context;
  int fd;  // the descriptor behind the sink, or -1
  std::size_t used;
  bool failed;
};

// A page written over the very file it shows (out_write_over_file): nothing
// reaches the file before the page's length is known and room is made.
struct page_over_file {
  bool pending;          // the page is still being put together
  const char* original;  // the file's bytes, held whole
  std::size_t original_size;
  std::uint64_t free_room;  // as the copy plan found it
  bool placed;              // the file's text has its place in the buffer
  std::size_t text_at;      // where, between the page's head and its tail
};

// A descriptor's bytes go out whole or are taken back (whole_file.h).
bool fd_sink(void*, const char* bytes, std::size_t size) {
  return whole_write(bytes, size);
}

// Zero until out_to_fd or out_to_sink points it somewhere, so that it lies
// in the zeroed data with the C library's state: a page a run touches anyway.
out_stream stream;
page_over_file over;
// Below this much room the buffer is flushed rather than filled in slices.
constexpr std::size_t least_room = std::size_t{64} * 1024;

// The large zeroed storage, one object so that its order is fixed: the
// buffer first, right after the small state above, so that an output of a
// few hundred bytes (a head block) goes into the page the C library's state
// has touched already, and a run takes no page fault for it; then
// out_repeat's block of whole copies, filled once and handed over as often
// as needed; then the block a file is read into in the Windows text
// convention, small enough to stay in the processor's cache with the output
// buffer, which keeps both the time and the memory of a copy near cat's.
struct large_storage {
  alignas(64) char buffer[buffer_size];
  char repeat_block[64 * 1024];
  char text_block[least_room];
};
HTMLPIECES_LARGE_BUFFER large_storage large;
constexpr auto& buffer = large.buffer;
constexpr auto& repeat_block = large.repeat_block;
constexpr auto& text_block = large.text_block;

// Bytes that do not fit in the buffer as it is, a buffer's room at a time.
void put_raw(const char* bytes, std::size_t size) {
  while (size > 0 && !stream.failed) {
    if (stream.used == buffer_size)
      out_flush();
    std::size_t room = buffer_size - stream.used;
    std::size_t n = size < room ? size : room;
    std::memcpy(buffer + stream.used, bytes, n);
    stream.used += n;
    bytes += n;
    size -= n;
  }
}

// Bytes that `convert` writes in the Windows text convention, at most twice
// as many as it takes: slices of them go into the room the buffer has, or
// into a flushed buffer when too little is left.  `convert(to, from, size,
// more)` returns the bytes written and clears `more` where the text ends.
template <class Convert>
void put_converted(const char* bytes, std::size_t size, Convert convert) {
  bool more = true;
  while (size > 0 && more && !stream.failed) {
    std::size_t room = buffer_size - stream.used;
    if (room < 2 * size && room < least_room) {
      out_flush();
      room = buffer_size;
    }
    std::size_t take = size < room / 2 ? size : room / 2;
    stream.used += convert(buffer + stream.used, bytes, take, more);
    bytes += take;
    size -= take;
  }
}

// Text of the program's own: each LF goes out as CR LF.
void put_text(const char* bytes, std::size_t size) {
  put_converted(bytes, size, [](char* to, const char* from, std::size_t n, bool&) {
    return expand_line_ends(to, from, n);
  });
}

// Reads the file straight into the buffer, after what the page has put
// there already, so that every write but the last hands the sink a full
// megabyte.
void copy_by_blocks(int fd, std::uint64_t limit) {
  while (!stream.failed && limit != 0) {
    if (stream.used == buffer_size)
      out_flush();
    long n = read_some(fd, buffer + stream.used, within(buffer_size - stream.used, limit));
    if (n <= 0)
      return;  // end of file, or a read error, which ends it too
    stream.used += static_cast<std::size_t>(n);
    limit -= static_cast<std::uint64_t>(n);
  }
}

// A file's bytes in the Windows text convention both ways at once: every CR
// dropped, every LF as CR LF, and the first 0x1A is the end of the text.
void put_file_text(const char* bytes, std::size_t size, bool& ended) {
  const text_kernel& kernel = fastest_text_kernel();
  put_converted(bytes, size, [&](char* to, const char* from, std::size_t n, bool& more) {
    const std::size_t written = kernel.file_text(to, from, n, ended);
    more = !ended;
    return written;
  });
}

// Reads as the Windows text streams do, block by block, each block going
// straight into the buffer as it is written.
void copy_as_windows_text(int fd, std::uint64_t limit) {
  bool ended = false;
  while (!ended && limit != 0 && !stream.failed) {
    long n = read_some(fd, text_block, within(sizeof text_block, limit));
    if (n <= 0)
      return;
    limit -= static_cast<std::uint64_t>(n);
    put_file_text(text_block, static_cast<std::size_t>(n), ended);
  }
}

void send(const char* bytes, std::size_t size) {
  if (size > 0 && !stream.failed)
    stream.failed = stream.sink == nullptr || !stream.sink(stream.context, bytes, size);
}

void send_buffer() {
  send(buffer, stream.used);
  stream.used = 0;
}

// The held file's text straight to the sink: natively its bytes as they
// are; in the Windows text convention converted into the buffer's first
// `room` bytes, a slice at a time.
void send_held_text(std::size_t room) {
  if (!windows_text) {
    send(over.original, over.original_size);
    return;
  }
  const text_kernel& kernel = fastest_text_kernel();
  const char* from = over.original;
  std::size_t size = over.original_size;
  for (bool ended = false; size > 0 && !ended && !stream.failed;) {
    const std::size_t take = size < room / 2 ? size : room / 2;
    send(buffer, kernel.file_text(buffer, from, take, ended));
    from += take;
    size -= take;
  }
}

std::uint64_t held_text_size() {
  return windows_text ? file_text_size(over.original, over.original_size) : over.original_size;
}

// The page is whole in the buffer but for the file's text.  Its length is
// known now: its room is made on the file's disk, or nothing is written.
// Then the head, the file's text and the tail (moved to the end of the
// buffer, out of the text's way) go out, and the file ends with the page or
// gets its old bytes back (whole_page_end).
void write_page_over_file() {
  over.pending = false;
  const std::size_t text_at = over.placed ? over.text_at : stream.used;
  const std::size_t tail = stream.used - text_at;
  if (stream.failed || tail > buffer_size / 2 ||
      !whole_page_begin(stream.used + (over.placed ? held_text_size() : 0), over.free_room,
                        over.original, over.original_size)) {
    out_discard();
    return;
  }
  send(buffer, text_at);
  char* const tail_bytes = buffer + buffer_size - tail;
  std::memmove(tail_bytes, buffer + text_at, tail);
  if (over.placed)
    send_held_text(buffer_size - tail);
  send(tail_bytes, tail);
  stream.used = 0;
  whole_page_end(!stream.failed);
}

}  // namespace

bool out_windows_text() {
  return windows_text;
}

void out_to_fd(int fd) {
  whole_to_fd(fd);
  out_to_sink(fd_sink, nullptr);
  stream.fd = fd;
}

void out_to_sink(out_sink sink, void* context) {
  stream = {sink, context, -1, 0, false};
  over = {};
}

void out_write_through(const char* bytes, std::size_t size) {
  if (windows_text)
    put_text(bytes, size);
  else
    put_raw(bytes, size);
}

char* out_claim(std::size_t size) {
  if (windows_text || size > buffer_size - stream.used)
    return nullptr;
  char* at = buffer + stream.used;
  stream.used += size;
  return at;
}

void out_fill_by_pieces(const out_template& tmpl, std::initializer_list<std::string_view> values) {
  const std::string_view* value = values.begin();
  for (std::size_t i = 0; i < tmpl.values; ++i) {
    out_write(tmpl.text[i].data(), tmpl.text[i].size());
    if (value != values.end()) {
      out_write(value->data(), value->size());
      ++value;
    }
  }
  out_write(tmpl.text[tmpl.values].data(), tmpl.text[tmpl.values].size());
}

void out_repeat(const char* bytes, std::size_t size, std::int64_t count) {
  char* const block = repeat_block;
  if (size == 0 || size > sizeof repeat_block) {
    for (; count > 0 && !stream.failed; --count) out_write(bytes, size);
    return;
  }
  const auto per_block = static_cast<std::int64_t>(sizeof repeat_block / size);
  std::int64_t filled = 0;
  while (count > 0 && !stream.failed) {
    std::int64_t copies = count < per_block ? count : per_block;
    for (; filled < copies; ++filled)
      std::memcpy(block + static_cast<std::size_t>(filled) * size, bytes, size);
    out_write(block, static_cast<std::size_t>(copies) * size);
    count -= copies;
  }
}

copy_plan out_plan_copy(int fd) {
  return stream.fd >= 0 ? plan_copy(fd, stream.fd) : copy_plan{};
}

void out_copy_fd(int fd, const copy_plan& plan) {
  if (stream.failed)
    return;
  if (windows_text) {
    copy_as_windows_text(fd, plan.limit);
    return;
  }
  if (plan.zero_copy) {
    out_flush();
    if (stream.failed || copy_zero(fd, stream.fd))
      return;
  }
  copy_by_blocks(fd, plan.limit);
}

void out_flush() {
  // A page over its own file that outgrows the buffer before its length is
  // known (a head of hundreds of KiB) cannot be made sure of: it is not
  // written at all.
  if (over.pending) {
    out_discard();
    return;
  }
  send_buffer();
}

void out_finish() {
  if (over.pending)
    write_page_over_file();
  else
    out_flush();
  if (stream.fd >= 0)
    whole_end();
}

void out_write_over_file(const char* bytes, std::size_t size, std::uint64_t free_room) {
  over = {true, bytes, size, free_room, false, 0};
}

void out_held_file_here() {
  over.placed = true;
  over.text_at = stream.used;
}

void out_discard() {
  stream.used = 0;
  stream.failed = true;
  over.pending = false;
}

bool out_failed() {
  return stream.failed;
}

}  // namespace htmlpieces
