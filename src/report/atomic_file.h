// Replacing a file in one step.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "table/run_state.h"

namespace crg {

// A file's new content, written in pieces and put in place in one step. The
// content goes into a file of its own in the target's folder: on Linux an
// unnamed one (O_TMPFILE), which no end of the process can leave behind, and
// where the file system lacks those a temporary ".crg-XXXXXX". Commit() flushes
// it to disk and gives it the target's name; until then the target is as it
// was, and destroying an uncommitted AtomicFile removes what was written.
//
// Through a symbolic link, live or dangling, the file that the link names is
// written. A target that exists but is no regular file (a terminal, a FIFO,
// /dev/null) cannot be replaced by renaming: it is written in place. So is an
// open file of the process named as one: "-" or /dev/stdout (the standard
// output), /dev/fd/N and /proc/self/fd/N; it stays open.
//
// Every failure throws an Error naming the path and the system's reason.
class AtomicFile {
 public:
  // Checks the target and opens the file for the new content. Refuses a
  // folder, a file the process may not write ("the file is read-only") and a
  // FIFO that no process reads from (instead of waiting for a reader).
  // `checkStop`, where given, is called wherever writing may wait long (a
  // reader that does not read, a large file flushed to disk) and right before
  // the content is put in place; what it throws leaves the target as it was
  // (a target written in place keeps what was written so far).
  explicit AtomicFile(const std::string& path, StopCheck checkStop = {});
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  void Write(std::string_view bytes);

  // Puts the content in place. A replaced file keeps its permissions, and its
  // owner and group where the process may set them; a new one gets the
  // permissions of any new file. On failure the target is as it was.
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether `path` names a file that this process holds open ("-" for the
// standard output, and on POSIX systems /dev/stdout, /dev/fd/N,
// /proc/self/fd/N), which an AtomicFile writes in place, as a stream.
bool NamesAnOpenFile(const std::string& path);

// Writes `bytes` to `path` through an AtomicFile: either `path` then holds
// exactly `bytes`, or an Error is thrown and `path` is as it was.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes the named temporary file of an AtomicFile that is being written, if
// there is one. Async-signal-safe: for a signal handler that ends the process
// at once.
void RemoveUnfinishedFile() noexcept;

}  // namespace crg
