// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
/* A C program linked with the C library: main writes the bytes in
   "bytes.h" with one write(2) and returns 0. */
#include <unistd.h>

#include "bytes.h"

int main(void) {
  return write(1, bytes, sizeof bytes - 1) == (ssize_t)(sizeof bytes - 1) ? 0 : 1;
}
