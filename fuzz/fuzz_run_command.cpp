// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// libFuzzer target: whole command lines through run_command, with the output
// stream pointed at memory.
//
// An input is split at its NUL bytes: the first piece is the program path,
// the others are the arguments that follow it (at most max_args in all, so
// argc runs from 1 to max_args).  Each argument lives in an allocation of
// exactly its own size, so AddressSanitizer sees any read past its end.
//
// A path operand of a page command never reaches the file system as given:
// its first byte picks one of the fixture files made at start-up in a
// scratch folder, a directory, a file that gives a read error, or a path
// below a folder that does not exist (which keeps the rest of the bytes, so
// that the failure line still shows them).  Nothing else is ever opened, and
// the program writes no files.
//
// Checked on every input:
//   - the result of run_command is 0;
//   - the same input run a second time writes the same bytes;
//   - a program path whose first 254 bytes hold neither accepted name gets
//     exactly the System Error line;
//   - with an accepted name, an argument count outside 2 to 8 gets exactly
//     the No Command line;
//   - the commands that read no file and no word list (header, body,
//     body-bg, href, br, page-ref, sys) write what their templates give;
//   - no argument is changed, except a "#" of the six-operand "body"
//     command, which is emptied.
// Any failed check aborts, which libFuzzer reports as a crash.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/front.h"
#include "stream/out_stream.h"

namespace {

constexpr std::size_t max_args = 12;
// The memory sink refuses more than this, as a reader that leaves would;
// it keeps "br 2147483647" from filling the memory.
constexpr std::size_t sink_limit = std::size_t{4} << 20;
constexpr std::size_t guard_limit = 254;

std::string scratch;                // the fixture folder, an absolute path
std::vector<std::string> fixtures;  // what a path operand can be mapped to

// libFuzzer reports the abort as a crash and saves the input.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_run_command: %s\n", what);
  std::abort();
}

bool memory_sink(void* context, const char* bytes, std::size_t size) {
  auto* out = static_cast<std::string*>(context);
  const std::size_t room = sink_limit - out->size();
  out->append(bytes, size < room ? size : room);
  return size <= room;
}

void write_fixture(const char* name, const std::string& bytes) {
  const std::string path = scratch + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  fixtures.push_back(path);
}

// Larger than the program's file buffers, with CR, LF and 0x1A at places
// that fall on and around their block boundaries.
std::string large_fixture() {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{1} << 20) + 300000; ++i) {
    text += "line ";
    text += std::to_string(i);
    text += i % 7 == 0 ? "\r" : "";
    text += i % 3 == 0 ? "\r\n" : "\n";
  }
  text[(std::size_t{1} << 20) + 200000] = '\x1a';
  return text;
}

void remove_scratch() {
  for (const std::string& path : fixtures) unlink(path.c_str());
  rmdir((scratch + "/dir").c_str());
  rmdir(scratch.c_str());
}

bool is_fold_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

// The argument position that names a file, for the page commands; 0 for
// every other command line.
std::size_t path_position(const std::vector<std::string>& args) {
  if (args.size() < 2)
    return 0;
  const std::string_view keyword = args[1];
  switch (args.size()) {
    case 4:
      return is_fold_equal(keyword, "page") ? 3 : 0;
    case 5:
      return is_fold_equal(keyword, "file") || is_fold_equal(keyword, "page-ref2") ? 4 : 0;
    case 6:
      return is_fold_equal(keyword, "file") ? 5 : 0;
    default:
      return 0;
  }
}

std::string safe_path(const std::string& operand) {
  if (operand.empty())
    return operand;  // the empty path cannot be opened
  const auto pick = static_cast<unsigned char>(operand[0]);
  const std::size_t choices = fixtures.size() + 3;
  const std::size_t choice = pick % choices;
  if (choice < fixtures.size())
    return fixtures[choice];
  if (choice == fixtures.size())
    return scratch + "/dir";
  if (choice == fixtures.size() + 1)
    return "/proc/self/mem";  // fails on the first read
  // Below a folder that does not exist, whatever the rest of the bytes say.
  return scratch + "/none/" + operand.substr(1);
}

std::vector<std::string> decode(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      args.back() += static_cast<char>(data[i]);
    } else if (args.size() == max_args) {
      break;
    } else {
      args.emplace_back();
    }
  }
  if (const std::size_t at = path_position(args))
    args[at] = safe_path(args[at]);
  return args;
}

// Runs one command line from fresh, exactly sized copies of its arguments,
// and checks that it changed none but the placeholders it may empty.
std::string run(const std::vector<std::string>& args) {
  std::vector<std::unique_ptr<char[]>> copies;
  auto argv = std::make_unique<char*[]>(args.size() + 1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    copies.emplace_back(new char[args[i].size() + 1]);
    std::memcpy(copies[i].get(), args[i].c_str(), args[i].size() + 1);
    argv[i] = copies[i].get();
  }
  argv[args.size()] = nullptr;

  std::string out;
  htmlpieces::out_to_sink(memory_sink, &out);
  const int result = htmlpieces::run_command(static_cast<int>(args.size()), argv.get());
  htmlpieces::out_to_fd(1);
  if (result != 0)
    fail("run_command did not return 0");

  const bool body_six = args.size() == 8 && is_fold_equal(args[1], "body");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view now(copies[i].get());
    const bool emptied = body_six && i >= 2 && args[i] == "#" && now.empty();
    if (now != args[i] && !emptied)
      fail("an argument was changed");
  }
  return out;
}

// What the commands that read no file and no word list must write, from
// the texts of their templates; std::nullopt for every other command line.
std::int32_t decimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    ++i;
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return static_cast<std::int32_t>(negative ? 0u - value : value);
}

const std::string default_body =
    "<BODY TEXT=\"#000000\" LINK=\"#000000\" VLINK=\"#000000\" ALINK=\"#000000\" "
    "BGCOLOR=\"#FFFFFF\">\n";

std::string body_tag(const char* first, const std::string& v1, const std::string& text,
                     const std::string& link, const std::string& vlink, const std::string& alink) {
  return std::string("<BODY ") + first + "=\"" + v1 + "\" TEXT=\"" + text + "\" LINK=\"" + link +
         "\" VLINK=\"" + vlink + "\" ALINK=\"" + alink + "\">\n";
}

std::string refresh_top(const std::string& url, const std::string& seconds) {
  return "<!DOCTYPE html>\n<HTML LANG=\"ja\">\n<HEAD>\n"
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
         "<META HTTP-EQUIV=\"refresh\" CONTENT=\"" +
         seconds + ";URL=" + url + "\">\n<TITLE>Reflesh</TITLE>\n</HEAD>\n" + default_body +
         "<DIV ALIGN=\"center\">\n";
}

std::optional<std::string> expected_output(const std::vector<std::string>& a) {
  const std::size_t n = a.size();
  const auto is = [&](std::size_t count, const char* keyword) {
    return n == count && is_fold_equal(a[1], keyword);
  };
  const std::string tail = "</DIV>\n</BODY>\n</HTML>\n";
  if (is(2, "body"))
    return body_tag("BGCOLOR", "#FFFFFF", "#000000", "#000000", "#000000", "#000000");
  if (is(3, "sys"))
    return is_fold_equal(a[2], "ver") ? "Ver 1.00,00,00,00\n" : "No Command\n";
  if (is(3, "br")) {
    const std::int32_t count = decimal(a[2]);
    std::string out;
    for (std::int32_t i = 0; i < count && out.size() < sink_limit; ++i) out += "<BR>";
    return out;
  }
  if (is(3, "page-ref"))
    return "<!DOCTYPE html>\n<HTML LANG=\"ja\">\n<HEAD>\n"
           "<META HTTP-EQUIV=\"refresh\" CONTENT=\"0;URL=" +
           a[2] + "\">\n<TITLE>Reflesh</TITLE>\n</HEAD>\n" + default_body +
           "<DIV ALIGN=\"center\">\n<P>Reflesh</P>\n" + tail;
  if (is(4, "header"))
    return "<!DOCTYPE html>\n<HTML LANG=\"ja\">\n<HEAD>\n"
           "<META HTTP-EQUIV=\"Content-Style-Type\" CONTENT=\"text/css\">\n"
           "<META HTTP-EQUIV=\"Content-Script-Type\" CONTENT=\"text/javascript\">\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" +
           a[3] + "\">\n<TITLE>" + a[2] + "</TITLE>\n</HEAD>\n";
  if (is(4, "body"))
    return body_tag("BGCOLOR", a[2], a[3], a[3], a[3], a[3]);
  if (is(4, "body-bg"))
    return body_tag("BACKGROUND", a[2], a[3], a[3], a[3], a[3]);
  if (is(5, "page-ref"))
    return refresh_top(a[2], a[3]) + "<P>" + a[4] + "</P>\n" + tail;
  if (is(6, "href")) {
    static const char* const targets[] = {"", "_blank", "_top", "_self", "_parent"};
    std::int32_t target = decimal(a[3]);
    if (target < 0 || target > 4)
      target = 0;
    const char* style = decimal(a[4]) == 0 ? " STYLE=\"text-decoration:none;\"" : "";
    return "<A HREF=\"" + a[2] + "\" TARGET=\"" + targets[target] + "\"" + style + ">" + a[5] +
           "</A>\n";
  }
  if (is(7, "body"))
    return body_tag("BGCOLOR", a[2], a[3], a[4], a[5], a[6]);
  if (is(7, "body-bg"))
    return body_tag("BACKGROUND", a[2], a[3], a[4], a[5], a[6]);
  if (is(8, "body")) {
    static const char* const names[] = {"BACKGROUND", "BGCOLOR", "TEXT", "LINK", "VLINK", "ALINK"};
    std::string out = "<BODY";
    for (std::size_t i = 0; i < 6; ++i)
      if (!a[i + 2].empty() && a[i + 2] != "#")
        out += std::string(" ") + names[i] + "=\"" + a[i + 2] + "\"";
    return out + ">\n";
  }
  return std::nullopt;
}

// The bytes a build writes for `text`, cut where the memory sink cuts.
std::string as_written(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && htmlpieces::out_windows_text())
      out += '\r';
    out += c;
  }
  if (out.size() > sink_limit)
    out.resize(sink_limit);
  return out;
}

bool guard_passes(const std::string& path) {
  const std::string_view seen = std::string_view(path).substr(0, guard_limit);
  return seen.find("sys.exe") != std::string_view::npos ||
         seen.find("kestrolo.exe") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/fuzz_run_command.XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  scratch = folder;
  if (mkdir((scratch + "/dir").c_str(), 0700) != 0) {
    std::perror("mkdir");
    std::exit(1);
  }
  write_fixture("text.txt", "line one\nline two\n");
  write_fixture("empty.txt", "");
  write_fixture("abc.txt", "abc");
  write_fixture("crlf.txt", "first\r\nsecond\r\nlone\rcr\r\n\r");
  write_fixture("ctrlz.txt",
                "before\n\x1a"
                "after\n");
  static const char bytes[] = "nul\0ff\xff high\x80\xfe %s %d\n\0";
  write_fixture("bytes.txt", std::string(bytes, sizeof bytes - 1));
  write_fixture("markup.txt", "<b>bold</b> & <script>x()</script>\n");
  write_fixture("large.txt", large_fixture());
  std::atexit(remove_scratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = decode(data, size);
  const std::string first = run(args);
  const std::string second = run(args);
  if (first != second)
    fail("a second run wrote other bytes");

  const std::string line_end = htmlpieces::out_windows_text() ? "\r\n" : "\n";
  if (!guard_passes(args[0])) {
    if (first != "System Error!!" + line_end)
      fail("a rejected path did not get System Error");
  } else if (args.size() < 2 || args.size() > 8) {
    if (first != "No Command" + line_end)
      fail("a wrong count did not get No Command");
  } else if (const std::optional<std::string> want = expected_output(args)) {
    if (first != as_written(*want))
      fail("the output is not what the command's templates give");
  }
  return 0;
}
