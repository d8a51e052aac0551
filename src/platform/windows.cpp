// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Windows: the platform's answers (platform.h).  Arguments and the program
// path go through UTF-16 into the ANSI code page without best fit.  Files
// and standard output are the C runtime's low-level calls, always in binary
// mode: the output stream writes CR LF itself and the file reader drops CR
// and stops at 0x1A itself, so that every platform writes the same bytes;
// the C runtime's text mode (which keeps a CR not followed by LF) is never
// used.  How bytes written over a file's own bytes can go is in
// page_room_windows.cpp.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/windows_handle.h"

namespace htmlpieces {
namespace {

// The longest command line Windows hands a process, in UTF-16 units with
// its terminator.  No argument and no path is longer, and each argument but
// the last takes at least two of its units (one of its own, one blank).
constexpr std::size_t longest_line = 32767;
constexpr std::size_t most_arguments = longest_line / 2 + 1;
// A UTF-16 unit becomes at most three bytes: two in the double-byte code
// pages, three where the code page is UTF-8.
constexpr std::size_t bytes_per_unit = 3;
constexpr std::size_t room = (longest_line + 1) * bytes_per_unit;

char argument_bytes[room];
char no_bytes[1];
char* argument_list[most_arguments + 1];
wchar_t wide_path[longest_line + 1];
char path_bytes[room];

// Without WC_NO_BEST_FIT_CHARS Windows writes a look-alike for a character
// the code page lacks: under 1252 full-width "＜" and "＂" become '<' and
// '"' and "ｓｙｓ" becomes "sys", under 932 a yen sign becomes a backslash.
// A caller who escaped the ASCII forms would get markup, another command or
// another file; "?" is none of these.  UTF-8 holds every character, and
// there Windows refuses both the flag and a default character.  Returns the
// bytes written, the terminator included; 0 when the text does not fit (a
// size of 0 would ask for the size needed instead).
int to_ansi(const wchar_t* text, char* out, std::size_t size) {
  if (size == 0)
    return 0;
  bool utf8 = GetACP() == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* unknown = utf8 ? nullptr : "?";
  return WideCharToMultiByte(CP_ACP, flags, text, -1, out, static_cast<int>(size), unknown,
                             nullptr);
}

}  // namespace

char** ansi_arguments(int& argc, wchar_t** wide) {
  if (argc < 0 || wide == nullptr)
    argc = 0;
  if (static_cast<std::size_t>(argc) > most_arguments)
    argc = static_cast<int>(most_arguments);
  std::size_t used = 0;
  for (int i = 0; i < argc; i++) {
    int n = to_ansi(wide[i], argument_bytes + used, room - used);
    // An empty argument where the bytes would not fit, which no command
    // line within the limit above comes near.
    argument_list[i] = n > 0 ? argument_bytes + used : no_bytes;
    used += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  argument_list[argc] = nullptr;
  return argument_list;
}

// The path in the ANSI code page, as the arguments are; cut afterwards, so
// that the limit counts bytes of that code page.
bool read_program_path(char (&path)[program_path_size], int, char**) {
  DWORD units = GetModuleFileNameW(nullptr, wide_path, longest_line + 1);
  if (units == 0 || units > longest_line)
    return false;
  if (to_ansi(wide_path, path_bytes, room) <= 0)
    return false;
  const void* end = std::memchr(path_bytes, '\0', program_path_size - 1);
  const std::size_t size =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - path_bytes)
                     : program_path_size - 1;
  std::memcpy(path, path_bytes, size);
  path[size] = '\0';
  return true;
}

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

namespace {

// The console's stops: the code each gives `stop` is its event plus one,
// never 0, as no signal number is.
constexpr DWORD stop_events[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT,
                                 CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT};

void (*on_stop)(int code);
volatile LONG stopping;

// A service's process is told of every user's log-off, and the system's
// own handler lets it run on (services live in session 0): that stop is
// one it ignores.
bool is_stop(DWORD event) {
  DWORD session = 0;
  if (event == CTRL_LOGOFF_EVENT && ProcessIdToSessionId(GetCurrentProcessId(), &session) != 0 &&
      session == 0)
    return false;
  for (DWORD caught : stop_events)
    if (event == caught)
      return true;
  return false;
}

// Runs on a thread the system starts for the event.  It never returns: a
// handler that returns from a close, a log-off or a shutdown lets the
// system end the process at once, and one that returns TRUE from Ctrl+C
// would let the run go on while the main thread takes it back.  A second
// stop waits too, and finds the run being taken back.
BOOL WINAPI stop_handler(DWORD event) {
  if (!is_stop(event))
    return FALSE;
  if (InterlockedExchange(&stopping, 1) == 0)
    on_stop(static_cast<int>(event) + 1);
  for (;;) Sleep(INFINITE);
}

}  // namespace

// The ignoring of Ctrl+C that a process is started with (start /b,
// CREATE_NEW_PROCESS_GROUP) is the system's to keep: it calls no handler
// for Ctrl+C then, and only SetConsoleCtrlHandler(NULL, FALSE) would end
// it, which is never called.
void catch_stops(void (*stop)(int code)) {
  const bool first = on_stop == nullptr;
  on_stop = stop;
  if (first)
    SetConsoleCtrlHandler(stop_handler, TRUE);
}

// Every stop ends a program that does not catch it with STATUS_CONTROL_C_EXIT
// (the system's own handler calls ExitProcess with it).  Here the process is
// ended by TerminateProcess, which runs none of its code: this may run on
// the handler's thread while the main thread is anywhere, holding the
// loader lock or a lock of the C runtime's, and ExitProcess would end that
// thread, then call every DLL's detach and the runtime's exit handlers,
// which may wait for such a lock for ever.  The run's bytes are all with
// the system already: nothing of the process's own needs flushing.
void end_by_stop(int) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));  // not reached
}

void await_end() {
  for (;;) Sleep(INFINITE);
}

namespace {

bool appends_only(HANDLE handle);

// Where the next byte written through `fd` lands on its disk: the handle's
// place, or the file's end for a handle that may only append (its place
// tells nothing); -1 for no disk file.  Asked of a descriptor once.
std::int64_t next_byte(int fd) {
  static int known_fd = -1;
  static bool disk;
  static bool appends;
  HANDLE handle = handle_of(fd);
  if (fd != known_fd) {
    known_fd = fd;
    disk = handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
    appends = disk && appends_only(handle);
  }
  LARGE_INTEGER at;
  if (!disk || (appends ? GetFileSizeEx(handle, &at)
                        : SetFilePointerEx(handle, LARGE_INTEGER{}, &at, FILE_CURRENT)) == 0)
    return -1;
  return at.QuadPart;
}

}  // namespace

// A write that fails may still have put some of its bytes on the disk:
// Wine writes what fits on a full Linux disk, then reports the write failed
// with none written.  Those bytes are counted too, from where the file then
// stands, so that a take-back cuts them off as well.
std::size_t write_all(int fd, const char* bytes, std::size_t size) {
  const std::int64_t first = next_byte(fd);
  std::size_t written = 0;
  while (written < size) {
    int n = _write(fd, bytes + written, call_size(size - written));
    if (n <= 0)
      break;
    written += static_cast<std::size_t>(n);
  }
  if (written < size && first >= 0) {
    const std::int64_t landed = next_byte(fd) - first - static_cast<std::int64_t>(written);
    if (landed > 0)
      written += static_cast<std::size_t>(landed) < size - written
                     ? static_cast<std::size_t>(landed)
                     : size - written;
  }
  return written;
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

// The bytes free to this user on the volume of the file opened as `fd`;
// to_the_end where the system cannot tell.  Wine names no file through a
// handle Linux handed it, only through one it opened itself.
std::uint64_t free_room_of(int fd) {
  DWORD units = GetFinalPathNameByHandleW(handle_of(fd), wide_path, longest_line + 1, 0);
  if (units == 0 || units > longest_line)
    return copy_plan::to_the_end;
  if (wchar_t* name = wcsrchr(wide_path, L'\\'))
    name[1] = L'\0';
  ULARGE_INTEGER free;
  return GetDiskFreeSpaceExW(wide_path, &free, nullptr, nullptr) != 0 ? free.QuadPart
                                                                      : copy_plan::to_the_end;
}

// A handle that may append but not write (FILE_APPEND_DATA alone, as a
// shell's ">>" may hand over) writes at the end whatever place it reports,
// and it reports the start.  Its rights are told only by ntdll, looked up
// when needed rather than imported.
bool appends_only(HANDLE handle) {
  struct basic_information {  // OBJECT_BASIC_INFORMATION
    ULONG attributes;
    ACCESS_MASK granted;
    ULONG counts[12];
  };
  using query_object = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC found = ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryObject") : nullptr;
  if (found == nullptr)
    return false;
  query_object query;
  std::memcpy(&query, &found, sizeof query);
  basic_information info;
  constexpr int object_basic_information = 0;
  return query(handle, object_basic_information, &info, sizeof info, nullptr) >= 0 &&
         (info.granted & FILE_APPEND_DATA) != 0 && (info.granted & FILE_WRITE_DATA) == 0;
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
                    at.QuadPart < size.QuadPart && !appends_only(handle_of(out));
    if (plan.in_place)
      plan.free_room = free_room_of(in);
  }
  return plan;
}

char* reserve_memory(std::size_t size) {
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

namespace {

bool file_end(HANDLE handle, std::int64_t& size) {
  LARGE_INTEGER end;
  if (GetFileSizeEx(handle, &end) == 0)
    return false;
  size = end.QuadPart;
  return true;
}

// ReadFile and WriteFile at an offset move a synchronous handle's place to
// the end of what they moved: it is put back.
template <class Move>
bool at_offset(int fd, std::int64_t at, Move move) {
  HANDLE handle = handle_of(fd);
  const std::int64_t place = file_position(fd);
  if (place < 0)
    return false;
  OVERLAPPED offset = {};
  offset.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(at));
  offset.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(at) >> 32);
  const bool done = move(handle, offset);
  set_file_position(fd, place);
  return done;
}

}  // namespace

output_place where_output_goes(int fd) {
  output_place place;
  HANDLE handle = handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
    return place;
  place.at = file_position(fd);
  if (place.at < 0 || !file_end(handle, place.size))
    return place;
  place.regular = true;
  place.appends = appends_only(handle);
  return place;
}

std::int64_t file_size(int fd) {
  std::int64_t size;
  return file_end(handle_of(fd), size) ? size : -1;
}

std::int64_t file_position(int fd) {
  LARGE_INTEGER at;
  return SetFilePointerEx(handle_of(fd), LARGE_INTEGER{}, &at, FILE_CURRENT) != 0 ? at.QuadPart
                                                                                  : -1;
}

void set_file_position(int fd, std::int64_t at) {
  LARGE_INTEGER place;
  place.QuadPart = at;
  SetFilePointerEx(handle_of(fd), place, nullptr, FILE_BEGIN);
}

bool cut_file(int fd, std::int64_t size) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end) != 0;
}

namespace {

// ReadFile or WriteFile at a place, to the last byte.
template <class Bytes, class Call>
bool all_at(Call call, int fd, Bytes bytes, std::size_t size, std::int64_t at) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD ask = call_size(size);
    if (!at_offset(fd, at, [&](HANDLE handle, OVERLAPPED& offset) {
          return call(handle, bytes, ask, &done, &offset) != 0 && done > 0;
        }))
      return false;
    bytes += done;
    size -= done;
    at += done;
  }
  return true;
}

}  // namespace

bool read_file_at(int fd, char* bytes, std::size_t size, std::int64_t at) {
  return all_at(ReadFile, fd, bytes, size, at);
}

bool write_file_at(int fd, const char* bytes, std::size_t size, std::int64_t at) {
  return all_at(WriteFile, fd, bytes, size, at);
}

// Windows files have no set-user-ID or set-group-ID bits to give back.
void restore_mode(int, std::uint32_t) {}

// Windows has no zero-copy call for this; the block copy does the work.
bool copy_zero(int, int) {
  return false;
}

}  // namespace htmlpieces
