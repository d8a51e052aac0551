#include "front/front.h"
#include "front/program_path.h"
#include "out/out_stream.h"
#include "out/platform_io.h"

int main(int argc, char** argv) {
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
