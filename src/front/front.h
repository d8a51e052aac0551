// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The command front end: the invocation guard, the dispatch by argument
// count and keyword, and the texts the front end writes itself.
// (The dispatch table itself, and its walk, are in commands.h.)
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace htmlpieces {

// Runs one command line.  argv[0] is the full path of the running program;
// only its first 254 bytes are looked at.  Flushes the output stream and
// returns 0, whatever happened.
int run_command(int argc, char** argv);

// True when the first 254 bytes of `path` contain "sys.exe" or "kestrolo.exe".
bool check_invocation_name(const char* path);

// The running program's path in `path`, or, where the system cannot tell,
// the first of the `argc` arguments (none: the empty string), cut to 254
// bytes likewise; returns `path`.
char* program_path_or(char (&path)[program_path_size], int argc, char** argv);

// Writes the version line.
int print_version();

// The decimal value of an operand: leading white space, one optional sign,
// digits with 32-bit wrap-around; 0 without digits.
std::int32_t decimal_value(const char* text);

// The text written for a command line that leads to no operation.
extern const char no_command_message[];

}  // namespace htmlpieces
