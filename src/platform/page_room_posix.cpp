// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// POSIX systems, Linux first: where a page written over its own file, or
// bytes written over another file's, may go (platform.h), from what each
// file system does when a file's bytes are written over.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace htmlpieces {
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
  elsewhere,  // in new blocks, or not known to stay in place: beside, then cloned
};

struct file_system_row {
  unsigned long magic;  // statfs's f_type
  overwrites how;
  // The blocks the file's own map may need to take in a new range (ext4's
  // extent tree, ext2's indirect blocks, XFS's block map): a reservation
  // refused for want of them marks the file changed.
  unsigned char map_blocks;
};

// Every file system the program knows, and what it does; any other (FUSE
// such as bindfs or sshfs, whatever the program behind it does; NFS and
// CIFS, the server's disk; 9p, ZFS, f2fs...) is taken as one that may copy
// on writing.  A layer
// over another file system writes where its upper layer does, which its
// magic does not tell: overlayfs, podman's and Docker's, over a btrfs copies
// on writing; so it is one that copies too, cloned through the layer where
// the layer below can clone.
// clang-format off
constexpr file_system_row file_systems[] = {
    {0xEF53,     overwrites::in_place,  1},  // ext2, ext3, ext4
    {0x01021994, overwrites::in_place,  0},  // tmpfs
    {0x858458f6, overwrites::in_place,  0},  // ramfs
    {0x4d44,     overwrites::in_place,  0},  // vfat, msdos: the table has room for every cluster
    {0x2011BAB0, overwrites::in_place,  0},  // exfat
    {0x58465342, overwrites::sharing,   1},  // XFS: a copy made with cp --reflink shares blocks
    {0x9123683E, overwrites::elsewhere, 1},  // btrfs
    {0xca451a4e, overwrites::elsewhere, 1},  // bcachefs
    {0x794c7630, overwrites::elsewhere, 1},  // overlayfs: as its upper layer, which it hides
};
// clang-format on
constexpr file_system_row not_known = {0, overwrites::elsewhere, 1};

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
  std::uint64_t free;   // blocks free to anyone (root's share left out), or all_memory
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

// A RAM disk that reports no size (tmpfs with size=0, ramfs) has the room
// memory has: statfs shows 0 blocks and 0 free, and the reservation, where
// the file system makes one, decides.
constexpr std::uint64_t all_memory = UINT64_MAX / 2;

disk_room room_of(const struct statvfs& counts) {
  return {counts.f_frsize, counts.f_blocks == 0 ? all_memory : counts.f_bavail};
}

overwrites how_over(int fd, const file_system_row& file_system, std::int64_t from,
                    std::int64_t to) {
  if (file_system.how != overwrites::sharing)
    return file_system.how;
  return shares_blocks(fd, from, to) ? overwrites::elsewhere : overwrites::in_place;
}

// Asks the file system whether it clones a range of `from_fd`'s file into
// `to_fd`'s, with a clone of nothing from the end of `from_fd`'s, which does
// nothing where clones work (the kernel returns before looking at any
// block) and is refused where they do not (ext4, FUSE, two disks, a
// descriptor that cannot read).
bool can_clone(int to_fd, int from_fd, std::int64_t at) {
#ifdef __linux__
  struct stat from;
  if (fstat(from_fd, &from) != 0)
    return false;
  clone_range nothing = {from_fd, static_cast<std::uint64_t>(from.st_size), 0,
                         static_cast<std::uint64_t>(at)};
  return control(to_fd, clone_range_call, &nothing) == 0;
#else
  (void)to_fd, (void)from_fd, (void)at;
  return false;
#endif
}

// A file of its own in the folder of `fd`'s file, that no name leads to
// (O_TMPFILE), or -1.  The copy beside goes there rather than past the
// file's end: the file itself is then changed only by the clone, so that a
// copy that fails, a quota that cuts it short (where btrfs refuses even to
// cut the file back) or a stop that nothing catches leaves it untouched.
int open_beside(int fd) {
#ifdef __linux__
  char link[32] = "/proc/self/fd/";
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(fd); count == 0 || value > 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  std::size_t at = 14;
  while (count > 0) link[at++] = digits[--count];
  link[at] = '\0';
  HTMLPIECES_LARGE_BUFFER static char folder[4096];
  const ssize_t size = readlink(link, folder, sizeof folder - 1);
  if (size <= 0 || folder[0] != '/')
    return -1;
  ssize_t slash = size - 1;
  while (folder[slash] != '/') --slash;
  folder[slash == 0 ? 1 : slash] = '\0';
  const int beside = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  struct stat file;
  struct stat copy;
  if (beside >= 0 &&
      (fstat(fd, &file) != 0 || fstat(beside, &copy) != 0 || file.st_dev != copy.st_dev)) {
    close(beside);
    return -1;
  }
  return beside;
#else
  (void)fd;
  return -1;
#endif
}

// Beside the file, at the place of `at` within a block (the file's bytes
// before it in that block go there too): the clone moves whole blocks, from
// a block's start to a block's start.  In a file of its own where the
// system makes one; else past both the file's end and the page's.  The
// whole page must fit in what is free, with a block on each side of it and
// the file's map, and the copy must stay within the size limit; else
// nothing is written, never in place instead.
page_plan beside_plan(int fd, const struct statvfs& counts, const file_system_row& file_system,
                      std::int64_t at, std::uint64_t size, std::int64_t file_size) {
  const disk_room room = room_of(counts);
  const auto block = static_cast<std::uint64_t>(counts.f_bsize);
  const std::uint64_t into_block = static_cast<std::uint64_t>(at) % block;
  if (room.blocks(size) + 2 + file_system.map_blocks > room.free)
    return {};
  const int own = open_beside(fd);
  if (own >= 0 && can_clone(fd, own, file_size))
    return {page_room::beside, own, static_cast<std::int64_t>(into_block),
            static_cast<std::int64_t>(block)};
  if (own >= 0)
    close(own);
  const std::uint64_t end = static_cast<std::uint64_t>(at) + size;
  const std::uint64_t past =
      end > static_cast<std::uint64_t>(file_size) ? end : static_cast<std::uint64_t>(file_size);
  const std::uint64_t beside = (past + block - 1) / block * block + into_block;
  const std::uint64_t copy_end = (beside + size + block - 1) / block * block;
  if (beyond_size_limit(copy_end) || !can_clone(fd, fd, file_size))
    return {};
  return {page_room::beside, fd, static_cast<std::int64_t>(beside),
          static_cast<std::int64_t>(block)};
}

}  // namespace

bool overwrites_in_place(int fd, std::int64_t from, std::int64_t to) {
  return how_over(fd, file_system_of(fd), from, to) == overwrites::in_place;
}

// The room is counted before anything is asked of the file: ext4 marks the
// file changed, and keeps the blocks it found, when a reservation runs out.
// (The blocks kept for root are not counted: the program runs as anyone, a
// CGI script's user above all.)  A file system that overwrites in place but
// cannot reserve (ext2, ramfs) is trusted only with room for the whole page
// free.
page_plan make_page_room(int fd, std::int64_t at, std::uint64_t size, std::uint64_t,
                         bool beside_only) {
  const std::uint64_t end = static_cast<std::uint64_t>(at) + size;
  struct stat info;
  struct statvfs counts;
  if (at < 0 || beyond_size_limit(end) || fstat(fd, &info) != 0 || fstatvfs(fd, &counts) != 0 ||
      counts.f_frsize == 0 || counts.f_bsize == 0)
    return {};
  const file_system_row& file_system = file_system_of(fd);
  if (beside_only ||
      how_over(fd, file_system, at, static_cast<std::int64_t>(end)) != overwrites::in_place)
    return beside_plan(fd, counts, file_system, at, size, info.st_size);
  const disk_room room = room_of(counts);
  const page_fill fill = fill_of(fd, room, at, static_cast<std::int64_t>(end), info.st_size);
  if (fill.blocks > 0 && fill.blocks + file_system.map_blocks > room.free)
    return {};
  switch (reserve(fd, fill, info.st_size, static_cast<std::uint64_t>(info.st_blocks))) {
    case 1:
      return {page_room::in_place, -1, -1, 1};
    case 0:
      return room.blocks(size) <= room.free ? page_plan{page_room::in_place, -1, -1, 1}
                                            : page_plan{};
    default:
      return {};
  }
}

bool clone_over(int to_fd, int from_fd, std::int64_t from, std::int64_t to, std::uint64_t size) {
#ifdef __linux__
  clone_range range = {from_fd, static_cast<std::uint64_t>(from), size,
                       static_cast<std::uint64_t>(to)};
  return control(to_fd, clone_range_call, &range) == 0;
#else
  (void)to_fd, (void)from_fd, (void)from, (void)to, (void)size;
  return false;
#endif
}

}  // namespace htmlpieces
