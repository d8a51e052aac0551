// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
/* Wall time of one run of each of several programs, started with
   posix_spawn and waited for, in interleaved rounds: every round runs every
   program once, in an order that turns from round to round, so that a
   change in the machine's load weighs on all of them alike.  Standard
   output goes to /dev/null.  Prints the median microseconds of each
   program, one line each, in the order given.

     spawn_rounds ROUNDS ENVFILE PROGRAM ARGS... -- PROGRAM ARGS... -- ...

   ENVFILE holds the environment of every run, one NAME=VALUE a line
   ("-" for the driver's own). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { max_programs = 64, max_variables = 256 };

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static char** read_environment(const char* path) {
  static char* variables[max_variables + 1];
  static char text[64 * 1024];
  if (strcmp(path, "-") == 0)
    return environ;
  FILE* f = fopen(path, "r");
  if (f == NULL) {
    perror(path);
    exit(2);
  }
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  int count = 0;
  for (char* line = strtok(text, "\n"); line != NULL && count < max_variables;
       line = strtok(NULL, "\n"))
    variables[count++] = line;
  variables[count] = NULL;
  return variables;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: spawn_rounds ROUNDS ENVFILE PROGRAM ARGS... [-- PROGRAM ARGS...]\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  char** env = read_environment(argv[2]);
  char** programs[max_programs];
  int count = 0;
  programs[count++] = &argv[3];
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      if (count == max_programs || i + 1 == argc)
        return 2;
      programs[count++] = &argv[i + 1];
    }
  }
  double* times = calloc((size_t)count * (size_t)rounds, sizeof *times);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < count; ++k) {
      int p = (k + r) % count;
      pid_t pid;
      int status;
      double start = now_us();
      if (posix_spawn(&pid, programs[p][0], &actions, NULL, programs[p], env) != 0) {
        perror(programs[p][0]);
        return 2;
      }
      waitpid(pid, &status, 0);
      times[(size_t)p * (size_t)rounds + (size_t)r] = now_us() - start;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s: status %d\n", programs[p][0], status);
        return 2;
      }
    }
  }
  for (int p = 0; p < count; ++p) {
    double* t = times + (size_t)p * (size_t)rounds;
    qsort(t, (size_t)rounds, sizeof *t, by_value);
    printf("%.2f\n", t[rounds / 2]);
  }
  return 0;
}
