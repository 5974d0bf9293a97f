// Replacing a file in one step.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
// /dev/null) cannot be replaced by renaming: it is written in place.
//
// Every failure throws an Error naming the path and the system's reason.
class AtomicFile {
 public:
  // Checks the target and opens the file for the new content. Refuses a
  // folder, a file the process may not write ("the file is read-only") and a
  // FIFO that no process reads from (instead of waiting for a reader).
  explicit AtomicFile(const std::string& path);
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

// Writes `bytes` to `path` through an AtomicFile: either `path` then holds
// exactly `bytes`, or an Error is thrown and `path` is as it was.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Removes the named temporary file of an AtomicFile that is being written, if
// there is one. Async-signal-safe: for a signal handler that ends the process
// at once.
void RemoveUnfinishedFile() noexcept;

}  // namespace crg
