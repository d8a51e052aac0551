// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// A Windows program for the end-to-end tests under Wine: opens a file in one
// of the ways below and starts a command line with that handle as its
// standard output, as a Windows shell or service would hand it.  (A handle
// made from a descriptor that Linux handed Wine cannot be cut or extended.)
//
//   start_with_output.exe FILE WAY "COMMAND LINE" [OPTION...]
//
// Standard input and standard error are passed on.  The exit status is the
// command's; 2, with a line on standard error, when it cannot be started.
// The options:
//
//   new-group  the command starts in a process group of its own, which
//              ignores Ctrl+C, as "start /b" and CREATE_NEW_PROCESS_GROUP
//              start it
//   then=TEXT  once the command has ended, TEXT goes through the same
//              handle, as the next command's output would
//   status     the command's exit status is written to standard output in
//              hex: Wine tells Linux only its low byte
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

struct way {
  const wchar_t* name;
  DWORD access;
  DWORD creation;
  DWORD move_method;  // where the handle's position starts
};

// clang-format off
static const struct way ways[] = {
  // read and write from the start, as "1<>FILE"
  {L"read-write",     GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_BEGIN},
  // read and write from the end
  {L"read-write-end", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_END},
  // every write at the end, whatever the position
  {L"append",         FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS, FILE_BEGIN},
  // emptied first, as ">FILE"
  {L"write",          GENERIC_WRITE,                CREATE_ALWAYS, FILE_BEGIN},
  // no write can succeed
  {L"read-only",      GENERIC_READ,                 OPEN_EXISTING, FILE_BEGIN},
};
// clang-format on

static int fail(const wchar_t* what, const wchar_t* name) {
  fwprintf(stderr, L"start_with_output: %ls %ls: error %lu\n", what, name, GetLastError());
  return 2;
}

static const struct way* way_named(const wchar_t* name) {
  for (size_t i = 0; i < sizeof ways / sizeof ways[0]; ++i)
    if (wcscmp(ways[i].name, name) == 0)
      return &ways[i];
  return NULL;
}

// A copy of one of this process's standard handles that the child inherits.
static HANDLE inheritable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  HANDLE copy = NULL;
  if (handle == NULL || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return NULL;
  return copy;
}

static HANDLE open_file(const wchar_t* path, const struct way* way) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
  HANDLE file =
      CreateFileW(path, way->access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &inherited, way->creation, FILE_ATTRIBUTE_NORMAL, NULL);
  LARGE_INTEGER none = {0};
  if (file != INVALID_HANDLE_VALUE && !SetFilePointerEx(file, none, NULL, way->move_method)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

struct options {
  DWORD flags;          // CreateProcessW's
  const wchar_t* then;  // or NULL
  BOOL status;
};

static BOOL read_options(int count, wchar_t** words, struct options* options) {
  ZeroMemory(options, sizeof *options);
  for (int i = 0; i < count; ++i) {
    if (wcscmp(words[i], L"new-group") == 0)
      options->flags |= CREATE_NEW_PROCESS_GROUP;
    else if (wcsncmp(words[i], L"then=", 5) == 0)
      options->then = words[i] + 5;
    else if (wcscmp(words[i], L"status") == 0)
      options->status = TRUE;
    else
      return FALSE;
  }
  return TRUE;
}

// TEXT as UTF-8, through the handle the command wrote.
static BOOL write_then(HANDLE file, const wchar_t* text) {
  static char bytes[32768];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  DWORD written = 0;
  return size > 0 && WriteFile(file, bytes, (DWORD)size - 1, &written, NULL) &&
         written == (DWORD)size - 1;
}

int wmain(int argc, wchar_t** argv) {
  struct options options;
  if (argc < 4 || !read_options(argc - 4, argv + 4, &options)) {
    fwprintf(stderr,
             L"usage: start_with_output FILE WAY \"COMMAND LINE\" [new-group] "
             L"[then=TEXT] [status]\n");
    return 2;
  }
  const struct way* way = way_named(argv[2]);
  if (way == NULL)
    return fail(L"no such way", argv[2]);
  HANDLE file = open_file(argv[1], way);
  if (file == INVALID_HANDLE_VALUE)
    return fail(L"cannot open", argv[1]);

  STARTUPINFOW start;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = inheritable(STD_INPUT_HANDLE);
  start.hStdOutput = file;
  start.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child;
  // CreateProcessW may write into the command line it is given.
  static wchar_t line[32768];
  if (wcslen(argv[3]) >= sizeof line / sizeof line[0])
    return fail(L"command line too long", L"");
  wcscpy(line, argv[3]);
  if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, options.flags, NULL, NULL, &start, &child))
    return fail(L"cannot start", argv[3]);
  // Without a next write the child's copy is the only one left.  The
  // inherited handle is the same open file as this one: the next write
  // lands where the command left its place.
  if (options.then == NULL)
    CloseHandle(file);
  DWORD status = 2;
  if (WaitForSingleObject(child.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.hProcess, &status))
    return fail(L"cannot wait for", argv[3]);
  if (options.then != NULL && !write_then(file, options.then))
    return fail(L"cannot write after", argv[3]);
  if (options.status)
    wprintf(L"%08lX\n", status);
  return (int)status;
}
