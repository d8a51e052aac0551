// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Windows: how the room for a page over its own file is decided from what
// the system tells (page_room_windows.cpp), apart from the calls that tell
// it.
#pragma once

#include <cstdint>

namespace htmlpieces {

// What became of the clusters a page needs, on a volume that writes over a
// file's clusters in place (NTFS, for a file neither compressed nor sparse).
enum class allocation : unsigned char {
  not_asked,      // another volume: overwriting may take new clusters
  within,         // the page ends within the clusters the file has
  granted,        // the clusters past them are the file's now
  refused,        // the volume has not the room for them
  not_supported,  // the volume takes no allocation
};

// True when a page of `size` bytes may be written over its file: its
// clusters are sure, or, where nothing was sure of them, the whole page fits
// in `free_room` (UINT64_MAX where the system could not tell it).
bool page_room_sure(allocation asked, std::uint64_t size, std::uint64_t free_room);

}  // namespace htmlpieces
