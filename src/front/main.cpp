#include "front/front.h"
#include "front/program_path.h"
#include "out/out_stream.h"
#include "out/platform_io.h"

#ifdef _WIN32
#include "front/windows_args.h"

// The C runtime splits the command line as UTF-16 (-municode); the
// arguments become ANSI code page bytes without best fit (windows_args.h).
int wmain(int argc, wchar_t** wide) {
  char** argv = htmlpieces::ansi_arguments(argc, wide);
#else
int main(int argc, char** argv) {
#endif
  htmlpieces::prepare_stdout();
  htmlpieces::out_to_fd(1);
  char path[htmlpieces::program_path_size];
  char* no_arguments[] = {path, nullptr};
  const char* typed = argc > 0 ? argv[0] : "";
  if (argc < 1) {
    argc = 1;
    argv = no_arguments;
  }
  argv[0] = htmlpieces::read_program_path(path, typed);
  return htmlpieces::run_command(argc, argv);
}
