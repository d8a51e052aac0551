// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// A run's bytes are taken back from a file it writes at its end only while
// they are the file's last: another writer's bytes after them stay.  Real
// files in a temporary folder, a write stopped by a file size limit.
#ifndef _WIN32
#include "stream/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace htmlpieces {
namespace {

std::string contents(const char* path) {
  std::string bytes;
  const int fd = open(path, O_RDONLY);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

struct follow_case {
  const char* name;
  bool other_writer;  // another process appends between the run's writes
  std::size_t want_size;
};

// The run appends 5,000 bytes, maybe another writer 1,000, then the run
// 10,000 more, stopped at a size limit of 10,000.
const follow_case follow_cases[] = {
    {"alone: all of the run's bytes go", false, 0},
    {"followed: the other writer's bytes stay, and so do the run's before them", true, 10000},
};

TEST(WholeFile, TakesBackOnlyItsOwnLastBytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit was{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &was));
  for (const follow_case& c : follow_cases) {
    char path[] = "/tmp/htmlpieces-whole-XXXXXX";
    const int made = mkstemp(path);
    ASSERT_GE(made, 0);
    close(made);
    const int fd = open(path, O_WRONLY | O_APPEND);
    const int other = open(path, O_WRONLY | O_APPEND);
    const std::string first(5000, 'a'), theirs(1000, 'b'), then(10000, 'c');
    rlimit limit = was;
    limit.rlim_cur = 10000;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    whole_to_fd(fd);
    EXPECT_TRUE(whole_write(first.data(), first.size())) << c.name;
    if (c.other_writer) {
      ASSERT_EQ(1000, write(other, theirs.data(), theirs.size()));
    }
    EXPECT_FALSE(whole_write(then.data(), then.size())) << c.name;
    setrlimit(RLIMIT_FSIZE, &was);
    const std::string got = contents(path);
    EXPECT_EQ(c.want_size, got.size()) << c.name;
    if (c.other_writer) {
      EXPECT_TRUE(got == first + theirs + std::string(4000, 'c'))
          << c.name << ": the file is not the run's bytes, the other writer's, then the run's";
    }
    close(fd);
    close(other);
    unlink(path);
  }
  signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
}  // namespace htmlpieces
#endif
