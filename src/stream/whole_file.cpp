// SPDX-FileCopyrightText: 2026 The htmlpieces authors
// SPDX-License-Identifier: MIT
// Whole or as it was (whole_file.h): what the run must undo is worked out
// from where the descriptor stood at its first write and from what the run
// wrote since; the system is asked nothing more until a write fails, the
// run ends, or a stop comes.
#include "stream/whole_file.h"

#include <cstring>

#include "platform/platform.h"

namespace htmlpieces {
namespace {

enum class taking : unsigned char {
  not_asked,  // nothing written yet
  nothing,    // a pipe, a socket, a device, or nothing left to take back
  cut,        // a file written at its end: cut back to where it ended
  put_back,   // a file written over in place: its bytes are held, to be put back
  held,       // a file written over where that takes new blocks: the output is held
  page,       // a page over its own file: whole_page_end ends it
  done,       // the output is whole in its file
};

struct run_file {
  int fd;
  taking take;
  std::int64_t start;     // where the run's first byte went
  std::int64_t old_end;   // the file's length before the run
  std::uint64_t written;  // the bytes this run wrote since `start` (held: holds)
  std::uint32_t mode;     // the file's mode before the run
  // put_back: the file's bytes from `start` on that the run wrote over;
  // held: the run's output; in memory of `room` bytes.
  char* held;
  std::uint64_t room;
  page_plan page;        // page, and held output placed beside its file
  const char* original;  // page: the file's bytes, held by the stream
  bool stops_caught;
};

// Zero until whole_to_fd: it lies in the zeroed data a run touches anyway.
run_file run;

// A stop comes between any two instructions of the run.  Between steps
// (idle) it takes back at once and ends the run; while a step changes the
// file and what is known of it (busy) it is only noted (asked), and the
// step, once done, takes back and ends the run.  Once ending, the run
// changes nothing more.
// The compiler's atomics, lock-free on every processor built for: <atomic>
// would bring in the C library's locale headers, which musl lacks.
enum stop_states : int { idle, busy, asked, ending };
int stop_state;
int stop_code;

bool swap_state(int from, int to) {
  return __atomic_compare_exchange_n(&stop_state, &from, to, false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST);
}

void undo();

// Async-signal-safe: atomics, and the calls of a take-back.
void on_stop(int code) {
  __atomic_store_n(&stop_code, code, __ATOMIC_SEQ_CST);
  if (swap_state(idle, ending)) {
    undo();
    end_by_stop(code);
  }
  swap_state(busy, asked);
}

void enter() {
  if (!swap_state(idle, busy))
    await_end();  // a stop on a thread of its own is ending the run
}

void leave() {
  if (swap_state(busy, idle))
    return;
  __atomic_store_n(&stop_state, ending, __ATOMIC_SEQ_CST);
  undo();
  end_by_stop(__atomic_load_n(&stop_code, __ATOMIC_SEQ_CST));
}

// Only once there is something to take back: a run into a pipe or a
// terminal keeps the stops' plain ending, and asks the system nothing.
void catch_stops_once() {
  if (run.stops_caught)
    return;
  run.stops_caught = true;
  catch_stops(on_stop);
}

void begin() {
  const output_place place = where_output_goes(run.fd);
  if (!place.regular) {
    run.take = taking::nothing;
    return;
  }
  run.old_end = place.size;
  run.mode = place.mode;
  run.start = place.appends ? place.size : place.at;
  if (place.appends || place.at >= place.size)
    run.take = taking::cut;
  else if (overwrites_in_place(run.fd, run.start, run.old_end))
    run.take = taking::put_back;
  else
    run.take = taking::held;
  catch_stops_once();
}

// Holds the file's bytes that a write of `size` bytes from where the run
// has reached is about to replace; false where they cannot all be held
// (more than most_held, a descriptor that cannot read): then the write must
// not go out.
bool hold(std::size_t size) {
  const std::int64_t at = run.start + static_cast<std::int64_t>(run.written);
  if (at >= run.old_end)
    return true;
  const auto left = static_cast<std::uint64_t>(run.old_end - at);
  const std::uint64_t over = size < left ? size : left;
  if (run.held == nullptr) {
    const auto all = static_cast<std::uint64_t>(run.old_end - run.start);
    run.room = all < most_held ? all : most_held;
    run.held = reserve_memory(static_cast<std::size_t>(run.room));
  }
  return run.held != nullptr && run.written + over <= run.room &&
         read_file_at(run.fd, run.held + run.written, static_cast<std::size_t>(over), at);
}

// The output of a run that writes over a file whose disk may take new
// blocks for it: nothing reaches the file before the run ends.  More than
// can be held is not written at all.
bool hold_output(const char* bytes, std::size_t size) {
  if (run.held == nullptr) {
    run.room = most_held;
    run.held = reserve_memory(static_cast<std::size_t>(most_held));
  }
  if (run.held == nullptr || size > run.room - run.written) {
    run.take = taking::nothing;
    return false;
  }
  std::memcpy(run.held + run.written, bytes, size);
  run.written += size;
  return true;
}

// Only this run's bytes are taken back: a file that has grown past them
// holds another writer's bytes after them, and is left as it is.  The
// descriptor is put back where it stood, so that the next writer through it
// (the next command of "{ ...; } > f") does not leave a hole.
void take_back() {
  const std::int64_t end = run.start + static_cast<std::int64_t>(run.written);
  if (run.written > 0) {
    if (run.take == taking::put_back) {
      const auto left = static_cast<std::uint64_t>(run.old_end - run.start);
      write_file_at(run.fd, run.held,
                    static_cast<std::size_t>(run.written < left ? run.written : left), run.start);
    }
    if (end > run.old_end && file_size(run.fd) == end)
      cut_file(run.fd, run.old_end);
    set_file_position(run.fd, run.start);
  }
  restore_mode(run.fd, run.mode);
}

// The bytes [from, from + size) of `from_fd`'s file copied to `to` of
// `to_fd`'s, a few KiB at a time.
bool copy_between(int from_fd, std::int64_t from, int to_fd, std::int64_t to, std::int64_t size) {
  char bytes[4096];
  while (size > 0) {
    const std::size_t n = within(sizeof bytes, static_cast<std::uint64_t>(size));
    if (!read_file_at(from_fd, bytes, n, from) || !write_file_at(to_fd, bytes, n, to))
      return false;
    from += static_cast<std::int64_t>(n);
    to += static_cast<std::int64_t>(n);
    size -= static_cast<std::int64_t>(n);
  }
  return true;
}

bool write_zeros(std::int64_t at, std::int64_t size) {
  static const char zeros[4096] = {};
  while (size > 0) {
    const std::size_t n = within(sizeof zeros, static_cast<std::uint64_t>(size));
    if (!write_file_at(run.fd, zeros, n, at))
      return false;
    at += static_cast<std::int64_t>(n);
    size -= static_cast<std::int64_t>(n);
  }
  return true;
}

std::int64_t into_block() {
  return run.start % run.page.block;
}

// The copy beside is a file of its own, or lies past the file's end.
bool beside_in_file() {
  return run.page.beside_fd == run.fd;
}

// The copy beside starts with the file's bytes before `start` in its block.
bool write_lead() {
  const std::int64_t lead = into_block();
  return copy_between(run.fd, run.start - lead, run.page.beside_fd, run.page.beside_at - lead,
                      lead);
}

// The file gets its old length, its place and its mode back.
void put_file_back() {
  cut_file(run.fd, run.old_end);
  set_file_position(run.fd, run.start);
  restore_mode(run.fd, run.mode);
}

// The copy beside goes, and the file is as it was: untouched where the copy
// was a file of its own; else cut back.
void drop_beside() {
  if (!beside_in_file()) {
    close_file(run.page.beside_fd);
    run.page.beside_fd = run.fd;
    return;
  }
  put_file_back();
}

// The `size` bytes beside the file go over it from `start`, and what the
// file holds after them in their last block follows them (held output over
// a longer file keeps its tail): the clone moves whole blocks, but for the
// last one of a copy whose end it is, where the file ends no later.  A copy
// past the file's own end ends in zeros instead, and is cut off after the
// clone.  The file ends at `end`, its place after the bytes.  False, the
// file's bytes as they were, where one step fails.
bool place_beside(std::uint64_t size, std::int64_t end) {
  const std::int64_t block = run.page.block;
  const std::int64_t after = run.start + static_cast<std::int64_t>(size);
  const std::int64_t padded = (after + block - 1) / block * block;
  const std::int64_t kept_end = padded < run.old_end ? padded : run.old_end;
  const std::int64_t kept = kept_end > after ? kept_end - after : 0;
  const std::int64_t tail = run.page.beside_at + static_cast<std::int64_t>(size);
  std::int64_t copied = after + kept;
  if (!copy_between(run.fd, after, run.page.beside_fd, tail, kept))
    return false;
  if (beside_in_file()) {
    const std::int64_t rounded = (copied + block - 1) / block * block;
    if (!write_zeros(tail + kept, rounded - copied))
      return false;
    copied = rounded;
  }
  const std::int64_t lead = into_block();
  if (!clone_over(run.fd, run.page.beside_fd, run.page.beside_at - lead, run.start - lead,
                  static_cast<std::uint64_t>(copied - (run.start - lead))))
    return false;
  set_file_position(run.fd, after);
  if (beside_in_file())
    cut_file(run.fd, end);
  else
    close_file(run.page.beside_fd);
  return true;
}

// A page whose write failed, or that cannot be moved over its file, or a
// run stopped while it writes one: the file gets its old bytes back, never
// part of the page over the rest of the file, and its old length.
void undo_page() {
  const std::int64_t at = run.start;
  if (run.page.room == page_room::beside) {
    drop_beside();
    return;
  }
  if (at < run.old_end) {
    const auto left = static_cast<std::uint64_t>(run.old_end - at);
    write_file_at(run.fd, run.original + at,
                  static_cast<std::size_t>(run.written < left ? run.written : left), at);
  }
  put_file_back();
}

// Output held over a file whose disk may take new blocks to overwrite: beside
// the file and cloned over it, the file keeping what lies past the output;
// or, where that cannot be done, the file as it was.
void place_held() {
  const std::int64_t after = run.start + static_cast<std::int64_t>(run.written);
  run.page = make_page_room(run.fd, run.start, run.written, copy_plan::to_the_end, true);
  if (run.page.room != page_room::beside)
    return;
  if (write_lead() &&
      write_file_at(run.page.beside_fd, run.held, static_cast<std::size_t>(run.written),
                    run.page.beside_at) &&
      place_beside(run.written, after > run.old_end ? after : run.old_end))
    return;
  drop_beside();
}

void undo() {
  switch (run.take) {
    case taking::cut:
    case taking::put_back:
      take_back();
      break;
    case taking::page:
      undo_page();
      break;
    default:
      break;  // held output has not reached its file: whole_end waits for the stop
  }
  run.take = taking::done;
}

bool write_step(const char* bytes, std::size_t size) {
  if (run.take == taking::held)
    return hold_output(bytes, size);
  if (run.take == taking::put_back && !hold(size)) {
    take_back();
    return false;
  }
  const bool beside = run.take == taking::page && run.page.room == page_room::beside;
  const std::size_t written = write_all(beside ? run.page.beside_fd : run.fd, bytes, size);
  run.written += written;
  if (written == size)
    return true;
  if (run.take == taking::cut || run.take == taking::put_back)
    take_back();
  return false;
}

}  // namespace

// Only what a run reads before it sets it: the rest is zero in a new
// process, and set where it is first needed.
void whole_to_fd(int fd) {
  run.fd = fd;
  run.take = taking::not_asked;
  run.written = 0;
  run.held = nullptr;
  __atomic_store_n(&stop_state, idle, __ATOMIC_RELAXED);
}

bool whole_write(const char* bytes, std::size_t size) {
  if (run.take == taking::not_asked)
    begin();
  // A pipe, a socket, a device: nothing to take back, no stop to meet.
  if (run.take == taking::nothing)
    return write_all(run.fd, bytes, size) == size;
  enter();
  const bool whole = write_step(bytes, size);
  leave();
  return whole;
}

void whole_end() {
  if (run.take == taking::not_asked || run.take == taking::nothing)
    return;
  enter();
  if (run.take == taking::held && run.written > 0)
    place_held();
  run.take = taking::done;
  leave();
}

bool whole_page_begin(std::uint64_t size, std::uint64_t free_room, const char* original,
                      std::size_t original_size) {
  enter();
  const output_place place = where_output_goes(run.fd);
  run.start = place.at;
  run.old_end = static_cast<std::int64_t>(original_size);
  run.mode = place.mode;
  run.original = original;
  run.written = 0;
  catch_stops_once();
  run.page = make_page_room(run.fd, run.start, size, free_room, false);
  run.take = run.page.room == page_room::none ? taking::nothing : taking::page;
  if (run.page.room == page_room::beside) {
    if (write_lead()) {
      set_file_position(run.page.beside_fd, run.page.beside_at);
    } else {
      drop_beside();
      run.take = taking::nothing;
    }
  }
  leave();
  return run.take == taking::page;
}

// One written over the file ends it; one written beside is moved over it.
void whole_page_end(bool written) {
  enter();
  if (!written) {
    undo_page();
  } else if (run.page.room == page_room::beside) {
    if (!place_beside(run.written, run.start + static_cast<std::int64_t>(run.written)))
      undo_page();
  } else {
    cut_file(run.fd, run.start + static_cast<std::int64_t>(run.written));
  }
  run.take = taking::done;
  leave();
}

}  // namespace htmlpieces
