// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Windows: how bytes written over a file's own bytes can go (platform.h).
// Only NTFS is known to overwrite a file's clusters in place; there the
// clusters a page needs are taken before it is written.  Everywhere else
// the whole page must fit in the free room, and no page goes beside its
// file: Windows has no call here that clones one part of a file over
// another.
#include <windows.h>

#include <cwchar>

#include "platform/platform.h"
#include "platform/windows_handle.h"
#include "platform/windows_room.h"

namespace htmlpieces {
namespace {

// Under Wine every volume is a Linux file system, whatever name Wine gives
// it: btrfs, for one, copies on writing.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// NTFS writes over a file's clusters in place, but for a file it keeps
// compressed or sparse; ReFS and others may need new clusters to overwrite.
bool overwrites_in_place(HANDLE handle) {
  wchar_t name[MAX_PATH + 1];
  FILE_BASIC_INFO basic;
  return !under_wine() &&
         GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, name,
                                       MAX_PATH + 1) != 0 &&
         std::wcscmp(name, L"NTFS") == 0 &&
         GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0 &&
         (basic.FileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) == 0;
}

}  // namespace

// A file neither compressed nor sparse has its clusters under every byte,
// so the range itself changes nothing.
bool overwrites_in_place(int fd, std::int64_t, std::int64_t) {
  HANDLE handle = handle_of(fd);
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
         overwrites_in_place(handle);
}

// A refusal of the volume's is the answer, whatever room it shows: it may
// count the free room in another way than the clusters it hands out.  Where
// no allocation was made sure of, the whole page must fit in what is free.
bool page_room_sure(allocation asked, std::uint64_t size, std::uint64_t free_room) {
  switch (asked) {
    case allocation::within:
    case allocation::granted:
      return true;
    case allocation::refused:
      return false;
    case allocation::not_asked:
    case allocation::not_supported:
      break;
  }
  return free_room != copy_plan::to_the_end && size <= free_room;
}

namespace {

allocation allocate(HANDLE handle, const FILE_STANDARD_INFO& info, std::int64_t end) {
  if (end <= info.AllocationSize.QuadPart)
    return allocation::within;
  FILE_ALLOCATION_INFO wanted;
  wanted.AllocationSize.QuadPart = end;
  if (SetFileInformationByHandle(handle, FileAllocationInfo, &wanted, sizeof wanted) != 0)
    return allocation::granted;
  const DWORD refusal = GetLastError();
  return refusal == ERROR_CALL_NOT_IMPLEMENTED || refusal == ERROR_NOT_SUPPORTED ||
                 refusal == ERROR_INVALID_FUNCTION
             ? allocation::not_supported
             : allocation::refused;
}

// A page shorter than the file must end it, or the file's old tail would
// stay after the page: a file that cannot be ended (through a handle Wine
// was handed by Linux) is not written.  Asked by setting the end the file
// has, which Wine (ftruncate) counts as a change: only once the room is sure.
bool can_end(HANDLE handle, const FILE_STANDARD_INFO& info, std::int64_t end) {
  FILE_END_OF_FILE_INFO same_end;
  same_end.EndOfFile = info.EndOfFile;
  return end >= info.EndOfFile.QuadPart ||
         SetFileInformationByHandle(handle, FileEndOfFileInfo, &same_end, sizeof same_end) != 0;
}

}  // namespace

// On a volume that overwrites in place the clusters are taken now, so that
// no write of the page finds the disk full; an allocation below the end of
// the file would cut the file there, so one is asked for only past what the
// file already has.  Elsewhere, and where the volume takes no allocation,
// the free room decides, before anything is asked of the file.  No page
// goes beside its file here (clone_over), so one asked for beside alone
// gets no room.
page_plan make_page_room(int fd, std::int64_t at, std::uint64_t size, std::uint64_t free_room,
                         bool beside_only) {
  HANDLE handle = handle_of(fd);
  FILE_STANDARD_INFO info;
  if (beside_only || at < 0 ||
      GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) == 0)
    return {};
  const std::int64_t end = at + static_cast<std::int64_t>(size);
  const allocation asked =
      overwrites_in_place(handle) ? allocate(handle, info, end) : allocation::not_asked;
  if (!page_room_sure(asked, size, free_room))
    return {};
  if (!can_end(handle, info, end)) {
    if (asked == allocation::granted) {
      FILE_ALLOCATION_INFO before;
      before.AllocationSize = info.AllocationSize;
      SetFileInformationByHandle(handle, FileAllocationInfo, &before, sizeof before);
    }
    return {};
  }
  page_plan plan;
  plan.room = page_room::in_place;
  return plan;
}

// Windows has no call here that clones a file's clusters into another place
// of the same file (ReFS's block cloning is not asked for).
bool clone_over(int, int, std::int64_t, std::int64_t, std::uint64_t) {
  return false;
}

}  // namespace htmlpieces
