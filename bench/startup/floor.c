// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
/* The least any program costs: no C library and no start-up code, one
   write(2) of the bytes in "bytes.h", then exit.  x86-64 Linux. */
#include "bytes.h"

__attribute__((noreturn)) void _start(void) {
  long result;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(1L), "D"(1L), "S"(bytes), "d"(sizeof bytes - 1)
                   : "rcx", "r11", "memory");
  __asm__ volatile("syscall" : : "a"(231L), "D"(0L) : "rcx", "r11", "memory");
  __builtin_unreachable();
}
