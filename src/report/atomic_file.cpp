#include "report/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/errors.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>

#include <algorithm>

#include "base/windows_text.h"
#endif

namespace crg {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& path, const std::string& doing, int error) {
  throw Error("Cannot write the report " + Quoted(path) + ": " + doing + ": " +
              std::strerror(error));
}

}  // namespace

#ifndef _WIN32

namespace {

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// A target that exists but is no regular file (a terminal, a pipe, /dev/null)
// cannot be replaced by renaming: it is written in place.
void WriteInPlace(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) Fail(path, "cannot open it", errno);
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) Fail(path, "writing failed", error);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  fs::path target(path);
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) Fail(path, "it is a folder", EISDIR);
  if (fs::exists(status) && !fs::is_regular_file(status)) return WriteInPlace(path, bytes);
  // Through a symbolic link, the file that the link names is replaced.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    if (const fs::path resolved = fs::canonical(target, ec); !ec) target = resolved;
  }

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string temporaryName = ".";
  temporaryName.append(target.filename().string()).append(".XXXXXX");
  std::string temporary = (folder / temporaryName).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    Fail(path, "cannot create a file in the folder " + Quoted(folder.string()), errno);
  }

  // A new report gets the permissions of any new file; a replaced one keeps its own.
  struct stat existing {};
  mode_t mode;
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  int error = WriteAll(fd, bytes);
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    Fail(path, "writing failed", error);
  }
}

#else  // _WIN32

namespace {

// Paths and messages travel as UTF-8; the system takes and gives UTF-16.
std::string Utf8(const fs::path& path) { return windows::FromWide(path.native()); }

// The system's text for a Windows error code, in UTF-8.
std::string SystemErrorText(DWORD error) {
  const std::string text = windows::SystemMessage(error);
  return text.empty() ? "error " + std::to_string(error) : text;
}

[[noreturn]] void FailWindows(const std::string& path, const std::string& doing, DWORD error) {
  throw Error("Cannot write the report " + Quoted(path) + ": " + doing + ": " +
              SystemErrorText(error));
}

// Writes all of `bytes` to `file`; returns 0 or the error of the failure.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const fs::path target(windows::Widen(path));
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Fail(path, "it is a folder", EISDIR);
  }

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = L".";
  wchar_t temporary[MAX_PATH];
  // Creates an empty file with a unique name in the report's folder.
  if (::GetTempFileNameW(folder.c_str(), L"crg", 0, temporary) == 0) {
    FailWindows(path, "cannot create a file in the folder " + Quoted(Utf8(folder)),
                ::GetLastError());
  }
  const HANDLE file = ::CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary);
    FailWindows(path, "cannot open a file in the folder " + Quoted(Utf8(folder)), error);
  }

  DWORD error = WriteAll(file, bytes);
  if (error == 0 && !::FlushFileBuffers(file)) error = ::GetLastError();
  if (!::CloseHandle(file) && error == 0) error = ::GetLastError();
  if (error == 0 && !::MoveFileExW(temporary, target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != 0) {
    ::DeleteFileW(temporary);
    FailWindows(path, "writing failed", error);
  }
}

#endif

}  // namespace crg
