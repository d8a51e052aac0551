// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// The process entry: the only place outside src/platform/ that tells one
// operating system from another, because the entry itself differs.
#include "front/front.h"
#include "platform/platform.h"
#include "stream/out_stream.h"

namespace {

int start(int argc, char** argv) {
  htmlpieces::prepare_stdout();
  htmlpieces::out_to_fd(1);
  char path[htmlpieces::program_path_size];
  char* no_arguments[] = {path, nullptr};
  htmlpieces::program_path_or(path, argc, argv);
  if (argc < 1) {
    argc = 1;
    argv = no_arguments;
  }
  argv[0] = path;
  return htmlpieces::run_command(argc, argv);
}

}  // namespace

#ifdef _WIN32
// The C runtime splits the command line as UTF-16 (-municode); the
// arguments become ANSI code page bytes without best fit.
int wmain(int argc, wchar_t** wide) {
  char** argv = htmlpieces::ansi_arguments(argc, wide);
  return start(argc, argv);
}
#else
int main(int argc, char** argv) {
  return start(argc, argv);
}
#endif
