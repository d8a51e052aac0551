// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
#include "platform/windows_room.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace htmlpieces {
namespace {

constexpr std::uint64_t unknown = copy_plan::to_the_end;

struct room_case {
  allocation asked;
  std::uint64_t size;
  std::uint64_t free_room;
  bool want;
};

// clang-format off
constexpr room_case room_cases[] = {
    // Clusters made sure of: the free room is not asked.
    {allocation::within,        5000, 0,       true},
    {allocation::granted,       5000, unknown, true},
    // The volume said no: neither a free room it shows nor one unknown
    // overrules it.
    {allocation::refused,       5000, unknown, false},
    {allocation::refused,       5000, 1 << 30, false},
    // Nothing made sure: the whole page must fit in what is known free.
    {allocation::not_supported, 5000, unknown, false},
    {allocation::not_supported, 5000, 4999,    false},
    {allocation::not_supported, 5000, 5000,    true},
    {allocation::not_asked,     5000, unknown, false},
    {allocation::not_asked,     5000, 4999,    false},
    {allocation::not_asked,     5000, 5000,    true},
    {allocation::not_asked,     0,    0,       true},
};
// clang-format on

TEST(PageRoomSure, Table) {
  for (const room_case& c : room_cases)
    EXPECT_EQ(c.want, page_room_sure(c.asked, c.size, c.free_room))
        << "allocation " << static_cast<int>(c.asked) << ", size " << c.size << ", free "
        << c.free_room;
}

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A file of `text` in the temporary folder, open for reading and writing,
// its time of last write set to one no write leaves (set_time_long_ago).
class room_file : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    path_ = std::string(folder) + "htmlpieces_room_test.txt";
    fd_ = _open(path_.c_str(), _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd_, 0);
    ASSERT_TRUE(write_file_at(fd_, text, sizeof text - 1, 0));
    set_time_long_ago();
  }
  void set_time_long_ago() {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    ASSERT_NE(0, SetFileTime(handle, nullptr, nullptr, &long_ago));
  }
  void TearDown() override {
    if (fd_ >= 0)
      _close(fd_);
    DeleteFileA(path_.c_str());
  }
  // The file's bytes and length, and unless not `time_too` its time of
  // last write, are as SetUp left them.
  void expect_untouched(bool time_too) {
    char bytes[sizeof text] = {};
    EXPECT_EQ(static_cast<std::int64_t>(sizeof text - 1), file_size(fd_));
    EXPECT_TRUE(read_file_at(fd_, bytes, sizeof text - 1, 0));
    EXPECT_STREQ(text, bytes);
    if (!time_too)
      return;
    FILETIME written;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    ASSERT_NE(0, GetFileTime(handle, nullptr, nullptr, &written));
    EXPECT_EQ(long_ago.dwLowDateTime, written.dwLowDateTime);
    EXPECT_EQ(long_ago.dwHighDateTime, written.dwHighDateTime);
  }

  static constexpr char text[] = "0000000\n0000001\n0000002\n0000003\n";
  static constexpr FILETIME long_ago = {0x256D4000, 0x01BF53EB};  // 2000-01-01
  std::string path_;
  int fd_ = -1;
};

// Under Wine no volume is known to overwrite in place (every one is a Linux
// file system, named NTFS), so the free room given decides; no page goes
// beside its file on Windows, so one asked for beside alone gets no room.
struct wine_case {
  const char* name;
  std::uint64_t size;
  std::uint64_t free_room;
  bool beside_only;
  page_room want;
};

// clang-format off
constexpr wine_case wine_cases[] = {
    {"free room unknown",                 64, unknown, false, page_room::none},
    {"free room unknown, page shorter",   8,  unknown, false, page_room::none},
    {"a byte less free than the page",    64, 63,      false, page_room::none},
    {"no room, page shorter than file",   8,  0,       false, page_room::none},
    {"exactly the page free",             64, 64,      false, page_room::in_place},
    {"room, page shorter than file",      8,  1 << 20, false, page_room::in_place},
    {"beside only, room for the page",    64, 1 << 20, true,  page_room::none},
};
// clang-format on

TEST_F(room_file, UnderWineTheFreeRoomDecides) {
  if (!under_wine())
    GTEST_SKIP() << "on Windows a volume may be known to overwrite in place";
  for (const wine_case& c : wine_cases) {
    SCOPED_TRACE(c.name);
    set_time_long_ago();
    const page_plan plan = make_page_room(fd_, 0, c.size, c.free_room, c.beside_only);
    EXPECT_EQ(c.want, plan.room);
    // Made or refused, the room leaves the file's bytes and length; refused,
    // nothing was asked of the file, which keeps its time too.  (Made, the
    // file was asked whether it can be ended, which Wine counts as a write.)
    expect_untouched(c.want == page_room::none);
  }
}

// ReadFile and WriteFile at an offset move a synchronous handle's place to
// the end of what they moved; read_file_at and write_file_at must leave it
// where it stood, or the run's next write (or the next command's, through
// the same handle) lands after the bytes read or written.
struct at_place_case {
  const char* name;
  bool write;
  std::int64_t stands;  // where the descriptor stands
  std::int64_t at;      // where the bytes are read or written
};

// clang-format off
constexpr at_place_case at_place_cases[] = {
    {"read after the place",    false, 4,  16},
    {"read before the place",   false, 24, 0},
    {"write after the place",   true,  4,  16},
    {"write before the place",  true,  24, 8},
    {"write past the file end", true,  4,  40},
};
// clang-format on

TEST_F(room_file, AReadOrWriteAtAPlaceLeavesTheDescriptorWhereItStood) {
  for (const at_place_case& c : at_place_cases) {
    SCOPED_TRACE(c.name);
    char bytes[8] = {'w', 'w', 'w', 'w', 'w', 'w', 'w', '\n'};
    set_file_position(fd_, c.stands);
    ASSERT_TRUE(c.write ? write_file_at(fd_, bytes, sizeof bytes, c.at)
                        : read_file_at(fd_, bytes, sizeof bytes, c.at));
    EXPECT_EQ(c.stands, file_position(fd_));
    ASSERT_EQ(1, _write(fd_, "#", 1));
    char landed = 0;
    ASSERT_TRUE(read_file_at(fd_, &landed, 1, c.stands));
    EXPECT_EQ('#', landed);
  }
}

}  // namespace
}  // namespace htmlpieces
