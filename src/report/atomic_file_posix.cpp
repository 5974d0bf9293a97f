// AtomicFile on POSIX systems: an unnamed file linked in, or a named
// temporary file renamed over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/errors.h"
#include "report/atomic_file.h"

namespace crg {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& path, const std::string& doing, int error) {
  throw Error("Cannot write the report " + Quoted(path) + ": " + doing + ": " +
              std::strerror(error));
}

// The named temporary file being written, for RemoveUnfinishedFile. The name
// is complete whenever `unfinishedNamed` is set.
char unfinishedName[4096];
volatile std::sig_atomic_t unfinishedNamed = 0;

void SetUnfinished(const std::string& name) {
  unfinishedNamed = 0;
  if (name.size() >= sizeof unfinishedName) return;
  std::memcpy(unfinishedName, name.c_str(), name.size() + 1);
  unfinishedNamed = 1;
}

void ClearUnfinished() { unfinishedNamed = 0; }

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure. A
// write that a signal cuts short (a reader that does not read keeps it
// waiting) asks `checkStop` before it goes on.
int WriteAll(int fd, std::string_view bytes, const StopCheck& checkStop) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno != EINTR) return errno;
    if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    if (!bytes.empty() && checkStop) checkStop();
  }
  return 0;
}

// Flushes the content of `fd` to disk, a piece at a time where the system
// can, so that `checkStop` is asked while a large file is synced; returns 0
// or the errno of the failure.
int Sync(int fd, const StopCheck& checkStop) {
#ifdef SYNC_FILE_RANGE_WRITE
  constexpr off_t kPiece = off_t{32} << 20;
  struct stat st {};
  if (checkStop && ::fstat(fd, &st) == 0) {
    for (off_t at = 0; at < st.st_size; at += kPiece) {
      if (::sync_file_range(fd, at, kPiece,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
        break;  // the file system has its own way: fsync does it all
      }
      checkStop();
    }
  }
#endif
  // The file's size and place on disk, and whatever the pieces left.
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The open file of this process that `path` names, by the names the system
// gives them ("/dev/stdout", "/dev/fd/N", "/proc/self/fd/N"), or -1.
int DescriptorNamed(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  if (normal == "/dev/stdout") return STDOUT_FILENO;
  const fs::path folder = normal.parent_path();
  if (folder != "/dev/fd" && folder != "/proc/self/fd") return -1;
  const std::string number = normal.filename().string();
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoi(number);
}

// The file that `path` names once every symbolic link on the way to it is
// followed, also when the last link names a file that does not exist yet.
// Sets `descriptor` where the links lead to an open file of the process.
fs::path FollowLinks(const std::string& path, int& descriptor) {
  fs::path target(path);
  for (int hops = 0;; ++hops) {
    descriptor = DescriptorNamed(target);
    if (descriptor >= 0) return target;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    if (hops == 40) Fail(path, "following its symbolic links", ELOOP);
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) Fail(path, "reading its symbolic link", ec.value());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

// A name for a temporary file in `folder`: short, so that it fits wherever the
// report's own name fits.
std::string TemporaryName(const fs::path& folder) {
  static std::minstd_rand random{std::random_device{}()};
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".crg-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return (folder / name).string();
}

// Whether the unnamed files' /proc/self/fd entries can be linked into a folder.
bool CanLinkUnnamed() { return ::access("/proc/self/fd", X_OK) == 0; }

}  // namespace

bool NamesAnOpenFile(const std::string& path) { return path == "-" || DescriptorNamed(path) >= 0; }

void RemoveUnfinishedFile() noexcept {
  if (unfinishedNamed) ::unlink(unfinishedName);
}

struct AtomicFile::State {
  std::string path;  // as the caller gave it, for messages
  fs::path target;   // the file that is written, links followed
  StopCheck checkStop;
  int fd = -1;
  bool inPlace = false;
  bool borrowed = false;  // an open file of the process: it stays open
  bool unnamed = false;
  std::string temporary;  // the named temporary file, if any
  bool replaces = false;  // whether the target exists
  struct stat existing {};
  bool committed = false;
};

AtomicFile::AtomicFile(const std::string& path, StopCheck checkStop)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.checkStop = std::move(checkStop);
  int descriptor = STDOUT_FILENO;
  if (path != "-") s.target = FollowLinks(path, descriptor);
  if (path == "-" || descriptor >= 0) {
    if (::fcntl(descriptor, F_GETFL) < 0) Fail(path, "it is not open", errno);
    s.fd = descriptor;
    s.inPlace = true;
    s.borrowed = true;
    return;
  }
  if (::stat(s.target.c_str(), &s.existing) == 0) {
    s.replaces = true;
    if (S_ISDIR(s.existing.st_mode)) Fail(path, "it is a folder", EISDIR);
    if (!S_ISREG(s.existing.st_mode)) {
      // Non-blocking, so that a FIFO nobody reads fails at once.
      s.fd = ::open(s.target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
      if (s.fd < 0 && errno == ENXIO) {
        throw Error("Cannot write the report " + Quoted(path) +
                    ": it is a FIFO, and no process reads from it");
      }
      if (s.fd < 0) Fail(path, "cannot open it", errno);
      ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) & ~O_NONBLOCK);
      s.inPlace = true;
      return;
    }
    if (::access(s.target.c_str(), W_OK) != 0 && errno == EACCES) {
      Fail(path, "the file is read-only", EACCES);
    }
  }

  fs::path folder = s.target.parent_path();
  if (folder.empty()) folder = ".";
  if (CanLinkUnnamed()) {
    s.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (s.fd >= 0) {
      s.unnamed = true;
      return;
    }
    // Without support in the file system the named temporary file serves.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      Fail(path, "cannot create a file in the folder " + Quoted(folder.string()), errno);
    }
  }
  s.temporary = (folder / ".crg-XXXXXX").string();
  s.fd = ::mkstemp(s.temporary.data());
  if (s.fd < 0) {
    Fail(path, "cannot create a file in the folder " + Quoted(folder.string()), errno);
  }
  SetUnfinished(s.temporary);
}

AtomicFile::~AtomicFile() {
  State& s = *state_;
  if (s.fd >= 0 && !s.borrowed) ::close(s.fd);
  if (!s.committed && !s.temporary.empty()) {
    ::unlink(s.temporary.c_str());
    ClearUnfinished();
  }
}

void AtomicFile::Write(std::string_view bytes) {
  if (const int error = WriteAll(state_->fd, bytes, state_->checkStop); error == EPIPE) {
    Fail(state_->path, "the reading process closed it before the report's end", error);
  } else if (error != 0) {
    Fail(state_->path, "writing failed", error);
  }
}

void AtomicFile::Commit() {
  State& s = *state_;
  int error = 0;
  if (!s.inPlace) {
    // A new report gets the permissions of any new file; a replaced one keeps its own.
    mode_t mode;
    if (s.replaces) {
      // Owner and group first: changing them may clear the set-ID bits.
      if (::fchown(s.fd, s.existing.st_uid, s.existing.st_gid) != 0) {
        [[maybe_unused]] const int ignored =
            ::fchown(s.fd, static_cast<uid_t>(-1), s.existing.st_gid);
      }
      mode = s.existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(s.fd, mode) != 0) error = errno;
    if (error == 0) error = Sync(s.fd, s.checkStop);
  }
  // The last moment at which a stop leaves the target as it was.
  const auto lastCheck = [&s] {
    if (s.checkStop) s.checkStop();
  };
  if (error == 0 && s.unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(s.fd);
    // A new report is linked in under its own name; an existing one is
    // replaced by renaming, through a name of its own, over it.
    if (!s.replaces) lastCheck();
    bool linked = !s.replaces && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, s.target.c_str(),
                                          AT_SYMLINK_FOLLOW) == 0;
    if (!linked && (s.replaces || errno == EEXIST)) {
      fs::path folder = s.target.parent_path();
      if (folder.empty()) folder = ".";
      for (int attempt = 0; attempt < 100; ++attempt) {
        s.temporary = TemporaryName(folder);
        // Marked unfinished only once it is ours: a name taken already is another's file.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, s.temporary.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
          SetUnfinished(s.temporary);
          break;
        }
        error = errno;
        s.temporary.clear();
        if (error != EEXIST) break;
      }
      if (!s.temporary.empty()) error = 0;
    } else if (!linked) {
      error = errno;
    }
  }
  const int fd = s.fd;
  s.fd = -1;
  if (!s.borrowed && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && !s.temporary.empty()) {
    lastCheck();
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) error = errno;
  }
  if (error != 0) Fail(s.path, "writing failed", error);
  s.committed = true;
  ClearUnfinished();
}

}  // namespace crg
