// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Windows: what windows.cpp and page_room_windows.cpp both ask of a C
// runtime descriptor.
#pragma once

#include <io.h>
#include <windows.h>

namespace htmlpieces {

// The system's handle behind a C runtime descriptor; INVALID_HANDLE_VALUE
// for a descriptor that is not open.
inline HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace htmlpieces
