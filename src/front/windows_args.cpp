#include "front/windows_args.h"

#include <windows.h>

#include <cstring>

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

bool ansi_program_path(char* path, std::size_t size) {
  DWORD units = GetModuleFileNameW(nullptr, wide_path, longest_line + 1);
  if (units == 0 || units > longest_line || size == 0)
    return false;
  if (to_ansi(wide_path, path_bytes, room) <= 0)
    return false;
  std::strncpy(path, path_bytes, size - 1);
  path[size - 1] = '\0';
  return true;
}

}  // namespace htmlpieces
