// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
#include "front/front.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stream/memory_sink.h"

namespace htmlpieces {
namespace {

// Tests the command front end in two layers: tables of inputs for the number parser and the path
// guard, then whole commands passed to run_command. Output is caught by a memory_sink, which
// redirects the shared output stream from its construction to its destruction, so it has to exist
// before the run starts. Expected texts go through as_built because line ends differ between
// builds.
struct decimal_case {
  const char* text;
  std::int32_t want;
};

// Large values wrap modulo 2^32 instead of clamping: 4294967298 is 2^32 + 2 and gives 2. A sign
// must touch its digits, so "- 5" gives 0.
constexpr decimal_case decimal_cases[] = {
    {"12", 12},
    {"  +7", 7},
    {"-3", -3},
    {"12px", 12},
    {"px", 0},
    {"", 0},
    {"- 5", 0},
    {"+-1", 0},
    {"--1", 0},
    {"4294967298", 2},
    {"2147483647", 2147483647},
    {"2147483648", INT32_MIN},
    {"-2147483648", INT32_MIN},
    {"\t\n\v\f\r 9", 9},
    {"\xA0 5", 0},
    {"007", 7},
    {"99999999999999999999", static_cast<std::int32_t>(1661992959u)},
};

TEST(DecimalValue, Table) {
  for (const auto& c : decimal_cases)
    EXPECT_EQ(c.want, decimal_value(c.text)) << "text: \"" << c.text << '"';
}

struct guard_case {
  std::string path;
  bool passes;
};

// A name matches anywhere in the path, even inside "mysys.exe", but only in lower case.
TEST(CheckInvocationName, Table) {
  const std::string deep(240, 'd');
  const guard_case cases[] = {
      {"/usr/bin/sys.exe", true},
      {"/usr/bin/kestrolo.exe", true},
      {"/opt/mysys.exe", true},
      {"/opt/sys.exe.d/tool", true},
      {"sys.exe", true},
      {"/usr/bin/SYS.EXE", false},
      {"/usr/bin/Sys.exe", false},
      {"/usr/bin/sys.ex", false},
      {"/usr/bin/sys", false},
      {"", false},
      {"/" + deep + "/sys.exe", true},                   // the name ends at byte 249
      {"/" + std::string(246, 'd') + "sys.exe", true},   // ends at byte 254
      {"/" + std::string(247, 'd') + "sys.exe", false},  // ends at byte 255
      {"/" + std::string(300, 'd') + "/kestrolo.exe", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.passes, check_invocation_name(c.path.c_str()))
        << "path of " << c.path.size() << " bytes: " << c.path;
}

std::string run(std::vector<std::string> words) {
  std::vector<char*> argv;
  // These pointers lead into `words`, which must not change until the run is over.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  memory_sink sink;
  EXPECT_EQ(0, run_command(static_cast<int>(words.size()), argv.data()));
  // Nothing is flushed here, so the bytes are complete only if run_command flushes.
  return sink.bytes;
}

TEST(RunCommand, GuardComesFirst) {
  // The command is valid, yet only the guard's message may appear.
  EXPECT_EQ(as_built("System Error!!\n"), run({"/bin/SYS.EXE", "sys", "ver"}));
  EXPECT_EQ(as_built("System Error!!\n"), run({"/bin/tool"}));
  EXPECT_EQ(as_built("No Command\n"), run({"/bin/sys.exe"}));
  EXPECT_EQ(as_built("Ver 1.00,00,00,00\n"), run({"/bin/sys.exe", "SYS", "Ver"}));
}

TEST(RunCommand, OutputIsFlushedAtTheEnd) {
  // Memory sinks see the whole head block in one piece, once the run ends.
  memory_sink sink;
  std::string words[] = {"/bin/sys.exe", "header", "t", "c"};
  char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
  run_command(4, argv);
  EXPECT_EQ(1, sink.blocks);
}

}  // namespace
}  // namespace htmlpieces
