// The one output stream: every byte the program writes passes through here.
//
// A buffer over a sink (standard output, or memory for tests and the fuzzer),
// flushed when it fills and once at the end of the run.  When the program is
// built with HTMLPIECES_WINDOWS_TEXT, every LF written goes out as CR LF, as
// the reference platform's text streams do.  After the first failed write
// the stream writes nothing more; no error is ever reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace htmlpieces {

// Receives a block of bytes; returns false when the block could not be
// written whole (the reader has gone, the disk is full, ...).
using out_sink = bool (*)(void* context, const char* bytes, std::size_t size);

// True when this build writes LF as CR LF.
bool out_windows_text();

// Points the stream at a file descriptor (standard output by default).
void out_to_fd(int fd);
// Points the stream at a caller's sink; the stream is emptied and its
// failure flag cleared.
void out_to_sink(out_sink sink, void* context);

void out_write(const char* bytes, std::size_t size);
void out_str(const char* text);
// Writes `tmpl` with each "%s" replaced by the next of `values`, inserted
// byte for byte.  Only the template is scanned: a "%" inside a value is text.
void out_fill(const char* tmpl, std::initializer_list<const char*> values);
// Writes `size` bytes `count` times, a buffer at a time.
void out_repeat(const char* bytes, std::size_t size, std::int64_t count);
// Copies an open file descriptor to its end (or its first read error).
// Native convention only; the kernel's zero-copy calls are used where the
// sink is a file descriptor that takes them.
void out_copy_fd(int fd);
void out_flush();
// True once a write has failed.
bool out_failed();

}  // namespace htmlpieces
