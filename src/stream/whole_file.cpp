// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Whole or as it was (whole_file.h): what the run must undo is worked out
// from where the descriptor stood at its first write and from what the run
// wrote since; the system is asked nothing more until a write fails.
#include "stream/whole_file.h"

#include "platform/platform.h"

namespace htmlpieces {
namespace {

enum class taking : unsigned char {
  not_asked,  // nothing written yet
  nothing,    // a pipe, a socket, a device: nothing can be taken back
  cut,        // a file written at its end: cut back to where it ended
  put_back,   // a file written over: its bytes are held, to be put back
  page,       // a page over its own file: whole_page_end ends it
};

struct run_file {
  int fd;
  taking take;
  std::int64_t start;     // where the run's first byte went
  std::int64_t old_end;   // the file's length before the run
  std::uint64_t written;  // the bytes this run wrote since `start`
  // put_back: the file's bytes from `start` on that the run wrote over, in
  // memory of `room` bytes; all_held is false once one could not be held.
  char* held;
  std::uint64_t room;
  bool all_held;
  page_plan page;  // page: how it goes
};

// Zero until whole_to_fd: it lies in the zeroed data a run touches anyway.
run_file run;

void begin() {
  const output_place place = where_output_goes(run.fd);
  if (!place.regular) {
    run.take = taking::nothing;
    return;
  }
  run.old_end = place.size;
  run.start = place.appends ? place.size : place.at;
  run.take = place.appends || place.at >= place.size ? taking::cut : taking::put_back;
  run.all_held = true;
}

// Holds the file's bytes that a write of `size` bytes from where the run
// has reached is about to replace.
void hold(std::size_t size) {
  const std::int64_t at = run.start + static_cast<std::int64_t>(run.written);
  if (!run.all_held || at >= run.old_end)
    return;
  const auto left = static_cast<std::uint64_t>(run.old_end - at);
  const std::uint64_t over = size < left ? size : left;
  if (run.held == nullptr) {
    const auto all = static_cast<std::uint64_t>(run.old_end - run.start);
    run.room = all < most_held ? all : most_held;
    run.held = reserve_memory(static_cast<std::size_t>(run.room));
  }
  run.all_held = run.held != nullptr && run.written + over <= run.room &&
                 read_file_at(run.fd, run.held + run.written, static_cast<std::size_t>(over), at);
}

// Only this run's bytes are taken back: a file that has grown past them
// holds another writer's bytes after them, and is left as it is.  The
// descriptor is put back where it stood, so that the next writer through it
// (the next command of "{ ...; } > f") does not leave a hole.
void take_back() {
  const std::int64_t end = run.start + static_cast<std::int64_t>(run.written);
  if (run.written == 0 || (run.take != taking::cut && run.take != taking::put_back))
    return;
  if (run.take == taking::put_back) {
    if (!run.all_held)
      return;
    const auto left = static_cast<std::uint64_t>(run.old_end - run.start);
    write_file_at(run.fd, run.held,
                  static_cast<std::size_t>(run.written < left ? run.written : left), run.start);
  }
  if (end > run.old_end && file_size(run.fd) == end)
    cut_file(run.fd, run.old_end);
  set_file_position(run.fd, run.start);
}

}  // namespace

void whole_to_fd(int fd) {
  run = {};
  run.fd = fd;
}

bool whole_write(const char* bytes, std::size_t size) {
  if (run.take == taking::not_asked)
    begin();
  if (run.take == taking::put_back)
    hold(size);
  const std::size_t written = write_all(run.fd, bytes, size);
  run.written += written;
  if (written == size)
    return true;
  take_back();
  return false;
}

bool whole_page_begin(std::uint64_t size, std::uint64_t free_room) {
  run.start = file_position(run.fd);
  run.page = make_page_room(run.fd, run.start, size, free_room);
  if (run.page.room == page_room::none)
    return false;
  run.take = taking::page;
  run.written = 0;
  if (run.page.room == page_room::beside)
    set_file_position(run.fd, run.page.beside_at);
  return true;
}

// A page written beside the file that cannot be moved over it goes again,
// and the file keeps its bytes.  One written over the file ends it; one
// whose write failed even so gives the file its old bytes back, never part
// of the page over the rest of the file.
void whole_page_end(bool written, const char* original, std::size_t original_size) {
  const std::int64_t at = run.start;
  const auto size = static_cast<std::int64_t>(original_size);
  if (run.page.room == page_room::beside) {
    if (written && move_page_into_place(run.fd, run.page.beside_at, at, run.written))
      return;
  } else if (written) {
    cut_file(run.fd, at + static_cast<std::int64_t>(run.written));
    return;
  } else if (at < size) {
    write_file_at(run.fd, original + at, original_size - static_cast<std::size_t>(at), at);
  }
  cut_file(run.fd, size);
  set_file_position(run.fd, at);
}

}  // namespace htmlpieces
