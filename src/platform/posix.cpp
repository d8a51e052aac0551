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
// them, and only a regular file is asked more.  Whether every write goes to the end
// matters only to a descriptor standing before it (">>" opens at 0).
output_place where_output_goes(int fd) {
  output_place place;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return place;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0)
    return place;
  if (at < info.st_size) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
      return place;
    place.appends = (flags & O_APPEND) != 0;
  }
  place.regular = true;
  place.at = at;
  place.size = info.st_size;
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

namespace {

bool beyond_size_limit(std::uint64_t end) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         end > limit.rlim_cur;
}

#ifdef __linux__
// The kernel's interfaces for two calls, as <linux/fs.h> and <linux/fiemap.h>
// give them: the kernel's headers are not on musl's include path.
struct clone_range {  // struct file_clone_range
  std::int64_t from_fd;
  std::uint64_t from, length, to;
};
constexpr unsigned long clone_range_call = _IOW(0x94, 13, clone_range);  // FICLONERANGE
struct map_extent {                                                      // struct fiemap_extent
  std::uint64_t logical, physical, length, reserved64[2];
  std::uint32_t flags, reserved[3];
};
struct extent_map {  // struct fiemap, with room for 32 extents
  std::uint64_t start, length;
  std::uint32_t flags, mapped_extents, extent_count, reserved;
  map_extent extents[32];
};
constexpr unsigned long fiemap_call = _IOWR('f', 11, char[32]);  // FS_IOC_FIEMAP
constexpr std::uint32_t extent_last = 0x1;
constexpr std::uint32_t extent_shared = 0x2000;

// glibc takes an ioctl's request as an unsigned long, musl as an int; the
// kernel reads its low 32 bits.
int control(int fd, unsigned long request, void* argument) {
#ifdef __GLIBC__
  return ioctl(fd, request, argument);
#else
  return ioctl(fd, static_cast<int>(request), argument);
#endif
}
#endif

// What a file system does with a write over blocks a file has.
enum class overwrites : unsigned char {
  in_place,   // in the same blocks: only holes and growth need room
  sharing,    // in place, but for blocks the file shares with a copy
  elsewhere,  // in new blocks, and a range can be cloned (copy on write)
  not_known,  // every block of the page may need room
};

struct file_system_row {
  unsigned long magic;  // statfs's f_type
  overwrites how;
  // The blocks the file's own map may need to take in a new range (ext4's
  // extent tree, ext2's indirect blocks, XFS's block map): a reservation
  // refused for want of them marks the file changed.
  unsigned char map_blocks;
};

// clang-format off
constexpr file_system_row file_systems[] = {
    {0xEF53,     overwrites::in_place,  1},  // ext2, ext3, ext4
    {0x01021994, overwrites::in_place,  0},  // tmpfs
    {0x4d44,     overwrites::in_place,  0},  // vfat, msdos: the table has room for every cluster
    {0x2011BAB0, overwrites::in_place,  0},  // exfat
    {0x58465342, overwrites::sharing,   1},  // XFS: a copy made with cp --reflink shares blocks
    {0x9123683E, overwrites::elsewhere, 1},  // btrfs
    {0xca451a4e, overwrites::elsewhere, 1},  // bcachefs
};
// clang-format on
constexpr file_system_row not_known = {0, overwrites::not_known, 1};

const file_system_row& file_system_of(int fd) {
#ifdef __linux__
  struct statfs kind;
  if (fstatfs(fd, &kind) == 0)
    for (const file_system_row& row : file_systems)
      if (static_cast<unsigned long>(kind.f_type) == row.magic)
        return row;
#else
  (void)fd;
#endif
  return not_known;
}

// True when a block of [from, to) is shared with another file, or when the
// system cannot tell.
bool shares_blocks(int fd, std::int64_t from, std::int64_t to) {
#ifdef __linux__
  constexpr std::uint32_t batch = 32;
  extent_map ask;
  for (std::int64_t at = from; at < to;) {
    ask = {};
    ask.start = static_cast<std::uint64_t>(at);
    ask.length = static_cast<std::uint64_t>(to - at);
    ask.extent_count = batch;
    if (control(fd, fiemap_call, &ask) != 0)
      return true;
    if (ask.mapped_extents == 0)
      return false;
    for (std::uint32_t i = 0; i < ask.mapped_extents && i < batch; ++i) {
      const map_extent& extent = ask.extents[i];
      if ((extent.flags & extent_shared) != 0)
        return true;
      if ((extent.flags & extent_last) != 0)
        return false;
      at = static_cast<std::int64_t>(extent.logical + extent.length);
    }
  }
  return false;
#else
  (void)fd, (void)from, (void)to;
  return true;
#endif
}

// Calls `hole(from, to)` for each hole of the file in [from, to), as the
// system reports them (a block reserved but never written counts as a
// hole), and leaves the file's position at `from`.
template <class Hole>
void each_hole(int fd, std::int64_t from, std::int64_t to, Hole hole) {
  for (off_t at = static_cast<off_t>(from); at < to;) {
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0 || data > to)
      data = static_cast<off_t>(to);  // ENXIO: no data from here to the end
    if (data > at)
      hole(static_cast<std::int64_t>(at), static_cast<std::int64_t>(data));
    if (data >= to)
      break;
    at = lseek(fd, data, SEEK_HOLE);
    if (at < 0)
      break;
  }
  lseek(fd, static_cast<off_t>(from), SEEK_SET);
}

struct disk_room {
  std::uint64_t block;  // the unit of the counts
  std::uint64_t free;   // blocks free to anyone (root's share left out)
  std::uint64_t blocks(std::uint64_t bytes) const { return bytes / block + (bytes % block != 0); }
  // The blocks that [from, to) touches.
  std::uint64_t blocks_between(std::int64_t from, std::int64_t to) const {
    return blocks(static_cast<std::uint64_t>(to)) - static_cast<std::uint64_t>(from) / block;
  }
};

struct byte_range {
  std::int64_t from, to;
};

// The holes a page may fill, each reserved on its own: a file with more
// than this many under the page is trusted only with room for the whole
// page free.
constexpr std::size_t most_holes = 64;

// What a page written over [at, end) of a file `file_size` long fills in:
// the file's holes under it (the first most_holes noted, all counted) and
// what lies past its end.
struct page_fill {
  byte_range ranges[most_holes + 1];
  std::size_t count = 0;
  bool too_many = false;
  std::uint64_t blocks = 0;  // where the file system overwrites in place
};

page_fill fill_of(int fd, const disk_room& room, std::int64_t at, std::int64_t end,
                  std::int64_t file_size) {
  page_fill fill;
  each_hole(fd, at, end < file_size ? end : file_size, [&](std::int64_t from, std::int64_t to) {
    fill.blocks += room.blocks_between(from, to);
    if (fill.count < most_holes)
      fill.ranges[fill.count++] = {from, to};
    else
      fill.too_many = true;
  });
  const std::uint64_t file_blocks = room.blocks(static_cast<std::uint64_t>(file_size));
  const std::uint64_t end_blocks = room.blocks(static_cast<std::uint64_t>(end));
  if (end_blocks > file_blocks)
    fill.blocks += end_blocks - file_blocks;
  if (end > file_size)
    fill.ranges[fill.count++] = {file_size, end};
  return fill;
}

// fallocate itself, never posix_fallocate: where the file system cannot
// reserve, the C library would write zeros, over the file's own bytes.
// 1 where the room is reserved, 0 where the file system cannot reserve, -1
// where it has not the room.
int reserve_range(int fd, std::int64_t at, std::int64_t size) {
#ifdef __linux__
  int done;
  do {
    done = fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(size));
  } while (done != 0 && errno == EINTR);
  if (done == 0)
    return 1;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : -1;
#else
  (void)fd, (void)at, (void)size;
  return 0;
#endif
}

// Reserves what a page fills in of a file `file_size` long, range by
// range.  Only those are asked for: XFS wants room for every block of a
// range it is asked to reserve, the file's own too.  A reservation that
// runs out part way may keep what it found (ext4 does), and the system then
// reports those blocks as data, so the ranges were noted before the first
// is asked for: on failure each is made a hole again and the blocks past
// the end go with a cut at the file's length.  The file's length and bytes
// never change.  `blocks_before` is what the file took before the first.
int reserve(int fd, const page_fill& fill, std::int64_t file_size, std::uint64_t blocks_before) {
  if (fill.too_many)
    return 0;
  const byte_range* ranges = fill.ranges;
  const std::size_t count = fill.count;
  for (std::size_t i = 0; i < count; ++i) {
    const int reserved = reserve_range(fd, ranges[i].from, ranges[i].to - ranges[i].from);
    if (reserved == 1)
      continue;
    if (reserved == 0 && i == 0)
      return 0;
    // Nothing taken, nothing to give back: a cut, even to the same length,
    // would mark the file changed.
    struct stat now;
    if (fstat(fd, &now) == 0 && static_cast<std::uint64_t>(now.st_blocks) == blocks_before)
      return -1;
#ifdef __linux__
    for (std::size_t j = 0; j <= i; ++j)
      if (ranges[j].from < file_size)
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                  static_cast<off_t>(ranges[j].from),
                  static_cast<off_t>(ranges[j].to - ranges[j].from));
#endif
    cut_file(fd, file_size);
    return -1;
  }
  return 1;
}

}  // namespace

// The room is counted before anything is asked of the file: ext4 marks the
// file changed, and keeps the blocks it found, when a reservation runs out.
// (The blocks kept for root are not counted: the program runs as anyone, a
// CGI script's user above all.)  A file system that cannot reserve (ext2,
// NFS before 4.2, some FUSE ones) is trusted only with room for the whole
// page free, as one is whose overwriting is not known to stay in place.
page_plan make_page_room(int fd, std::int64_t at, std::uint64_t size, std::uint64_t) {
  const std::uint64_t end = static_cast<std::uint64_t>(at) + size;
  struct stat info;
  struct statvfs counts;
  if (at < 0 || beyond_size_limit(end) || fstat(fd, &info) != 0 || fstatvfs(fd, &counts) != 0 ||
      counts.f_frsize == 0)
    return {};
  const disk_room room = {counts.f_frsize, counts.f_bavail};
  const file_system_row& file_system = file_system_of(fd);
  overwrites how = file_system.how;
  if (how == overwrites::sharing)
    how = shares_blocks(fd, at, static_cast<std::int64_t>(end)) ? overwrites::elsewhere
                                                                : overwrites::in_place;
  const std::uint64_t whole = room.blocks(size);
  const page_fill fill = fill_of(fd, room, at, static_cast<std::int64_t>(end), info.st_size);
  const std::uint64_t needed = how == overwrites::in_place ? fill.blocks : whole;
  if (needed > 0 && needed + file_system.map_blocks > room.free)
    return {};
  // Beside the file, past both its end and the page's, from a block's
  // start: the clone moves whole blocks.
  const std::uint64_t past = end > static_cast<std::uint64_t>(info.st_size)
                                 ? end
                                 : static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t beside = room.blocks(past) * room.block;
  if (how == overwrites::elsewhere && static_cast<std::uint64_t>(at) % room.block == 0 &&
      !beyond_size_limit(beside + whole * room.block))
    return {page_room::beside, static_cast<std::int64_t>(beside)};
  switch (reserve(fd, fill, info.st_size, static_cast<std::uint64_t>(info.st_blocks))) {
    case 1:
      return {page_room::in_place, -1};
    case 0:
      return whole <= room.free ? page_plan{page_room::in_place, -1} : page_plan{};
    default:
      return {};
  }
}

// The page's last block is filled with zeros, so that the clone moves whole
// blocks, which it must where the range ends before the file does.
bool move_page_into_place(int fd, std::int64_t from, std::int64_t to, std::uint64_t size) {
#ifdef __linux__
  struct statvfs counts;
  if (fstatvfs(fd, &counts) != 0 || counts.f_bsize == 0)
    return false;
  static const char zeros[4096] = {};
  const std::uint64_t block = counts.f_bsize;
  const std::uint64_t padded = (size + block - 1) / block * block;
  for (std::uint64_t at = size; at < padded;) {
    const std::size_t n = within(sizeof zeros, padded - at);
    if (!write_file_at(fd, zeros, n, from + static_cast<std::int64_t>(at)))
      return false;
    at += n;
  }
  clone_range range = {fd, static_cast<std::uint64_t>(from), padded,
                       static_cast<std::uint64_t>(to)};
  if (control(fd, clone_range_call, &range) != 0)
    return false;
  // The page is in place: a cut that fails now leaves the copy beside it
  // after the page, where a cut to the old length would leave a mix.
  const std::int64_t end = to + static_cast<std::int64_t>(size);
  set_file_position(fd, end);
  cut_file(fd, end);
  return true;
#else
  (void)fd, (void)from, (void)to, (void)size;
  return false;
#endif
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
