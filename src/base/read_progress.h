// How far the reading of a project has come, told to whoever waits on it: the
// readers report as they read, the report run listens while it opens the
// project. The readers stand beside the run and are reached through
// automation calls, so the listener is set for the thread, not passed along.
#pragma once

#include <cstdint>
#include <functional>

namespace crg {

// Told every so often while a project is read: the bytes read so far and the
// file's size (0 where the system does not know it, as for a pipe). It may end
// the reading by throwing (the run's stop); the reader then gives up at once.
using ReadProgress = std::function<void(std::uint64_t bytesRead, std::uint64_t totalBytes)>;

// While it lives, ReportReadProgress on this thread calls `progress` (an
// earlier listener comes back when it ends).
class ScopedReadProgress {
 public:
  explicit ScopedReadProgress(ReadProgress progress);
  ~ScopedReadProgress();
  ScopedReadProgress(const ScopedReadProgress&) = delete;
  ScopedReadProgress& operator=(const ScopedReadProgress&) = delete;

 private:
  ReadProgress progress_;
  const ReadProgress* earlier_;
};

// Called by the readers: after each megabyte read, and between the steps of a
// long parse (the bytes read then stay as they are). Nothing without a
// listener.
void ReportReadProgress(std::uint64_t bytesRead, std::uint64_t totalBytes);

}  // namespace crg
