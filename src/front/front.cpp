// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The front end around the table: the invocation guard, the decimal
// operands, the version line and the run of one command line.
#include "front/front.h"

#include <cstring>
#include <string_view>

#include "front/commands.h"
#include "stream/out_stream.h"

namespace htmlpieces {
namespace {

// The program path takes part in the guard only up to this many bytes.
constexpr std::size_t path_limit = 254;

constexpr std::string_view accepted_names[] = {"sys.exe", "kestrolo.exe"};

bool contains(const char* haystack, std::size_t size, std::string_view needle) {
  for (std::size_t at = 0; at + needle.size() <= size; ++at)
    if (haystack[at] == needle[0] && std::memcmp(haystack + at, needle.data(), needle.size()) == 0)
      return true;
  return false;
}

bool is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

const char no_command_message[] = "No Command\n";

bool check_invocation_name(const char* path) {
  const void* end = std::memchr(path, '\0', path_limit);
  const std::size_t size =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - path) : path_limit;
  for (std::string_view name : accepted_names)
    if (contains(path, size, name))
      return true;
  return false;
}

char* program_path_or(char (&path)[program_path_size], int argc, char** argv) {
  if (read_program_path(path, argc, argv))
    return path;
  const char* typed = argc > 0 ? argv[0] : "";
  std::size_t size = 0;
  while (size < path_limit && typed[size] != '\0') ++size;
  std::memcpy(path, typed, size);
  path[size] = '\0';
  return path;
}

std::int32_t decimal_value(const char* text) {
  while (is_blank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+')
    ++text;
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  if (negative)
    value = 0u - value;
  return static_cast<std::int32_t>(value);
}

int print_version() {
  out_str("Ver 1.00,00,00,00\n");
  return 0;
}

int run_command(int argc, char** argv) {
  if (!check_invocation_name(argv[0]))
    out_str("System Error!!\n");
  else
    dispatch(argc, argv);
  out_finish();
  return 0;
}

}  // namespace htmlpieces
