// What the web build's C library declares but does not define, for the calls
// that the project makes: each fails as a system without it fails, and the
// caller takes its other way.
#include <fcntl.h>

#include <cerrno>

// The in-memory file system has no page cache to write back: fsync, which the
// caller then uses, does it all.
extern "C" int sync_file_range(int, off_t, off_t, unsigned int) {
  errno = ENOSYS;
  return -1;
}
