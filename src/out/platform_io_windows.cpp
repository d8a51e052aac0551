// Windows: the C runtime's low-level calls, always in binary mode.  The
// output stream writes CR LF itself and the file reader drops CR and stops
// at 0x1A itself, so that every platform writes the same bytes; the C
// runtime's text mode (which keeps a CR not followed by LF) is never used.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>
#include <cstring>

#include "out/platform_io.h"

namespace htmlpieces {
namespace {

// The C runtime counts bytes in an unsigned int and answers in an int.
constexpr std::size_t largest_call = INT_MAX;

unsigned int call_size(std::size_t size) {
  return static_cast<unsigned int>(size < largest_call ? size : largest_call);
}

}  // namespace

// Without binary mode the C runtime would turn each LF that the stream
// already wrote as CR LF into CR CR LF.  A write into a pipe whose reader
// has gone fails with an error here; there is no signal to ignore.
void prepare_stdout() {
  _setmode(1, _O_BINARY);
}

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    int n = _write(fd, bytes, call_size(size));
    if (n <= 0)
      return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long read_some(int fd, char* bytes, std::size_t size) {
  return _read(fd, bytes, call_size(size));
}

int open_for_reading(const char* path) {
  int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0)
    return -1;
  // A directory is no text file, whatever the open said.
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
    _close(fd);
    return -1;
  }
  return fd;
}

void close_file(int fd) {
  _close(fd);
}

namespace {

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool identify(int fd, FILE_ID_INFO& id) {
  HANDLE handle = handle_of(fd);
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0;
}

// The same file: the same identifier on the same volume.  Wine tells no
// volume (0) for a handle the process inherited, so an unknown volume
// matches any; the worst a false match can do is end the copy of a file
// that grows at the size it had.
bool same_file(const FILE_ID_INFO& a, const FILE_ID_INFO& b) {
  return (a.VolumeSerialNumber == b.VolumeSerialNumber || a.VolumeSerialNumber == 0 ||
          b.VolumeSerialNumber == 0) &&
         std::memcmp(&a.FileId, &b.FileId, sizeof a.FileId) == 0;
}

}  // namespace

// cmd's ">>" writes from the end of the file: only a write from a place
// before the end overwrites what is still to read.
copy_plan plan_copy(int in, int out) {
  copy_plan plan;
  FILE_ID_INFO to;
  FILE_ID_INFO from;
  LARGE_INTEGER size;
  LARGE_INTEGER at;
  if (identify(out, to) && identify(in, from) && same_file(to, from) &&
      GetFileSizeEx(handle_of(in), &size) != 0) {
    plan.limit = static_cast<std::uint64_t>(size.QuadPart);
    plan.in_place = SetFilePointerEx(handle_of(out), LARGE_INTEGER{}, &at, FILE_CURRENT) != 0 &&
                    at.QuadPart < size.QuadPart;
  }
  return plan;
}

char* reserve_memory(std::size_t size) {
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void release_memory(char* memory, std::size_t) {
  VirtualFree(memory, 0, MEM_RELEASE);
}

void cut_file_here(int fd) {
  SetEndOfFile(handle_of(fd));
}

// Windows has no zero-copy call for this; the block copy does the work.
bool copy_zero(int, int) {
  return false;
}

}  // namespace htmlpieces
