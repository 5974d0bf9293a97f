// Loaded into a child process (LD_PRELOAD) by the tests that signal it at a
// moment that no stop check marks: the process stops itself (SIGSTOP) once,
// right after the call that CRG_TEST_STOP_AFTER names has returned:
// "fsync" (the report is on disk, not yet given its name) or "sync_file_range"
// (the first piece of it flushed). The test sends its signals then, and
// continues the process.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t stopped = 0;

void StopAfter(const char* call) {
  const char* chosen = std::getenv("CRG_TEST_STOP_AFTER");
  if (stopped || chosen == nullptr || std::strcmp(chosen, call) != 0) return;
  stopped = 1;
  ::raise(SIGSTOP);
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  const int result = next(fd);
  StopAfter("fsync");
  return result;
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  static const auto next = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  const int result = next(fd, offset, count, flags);
  StopAfter("sync_file_range");
  return result;
}
