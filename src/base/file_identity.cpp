/*
 * Compares two paths by the file system's own identity for what they lead to. The POSIX build
 * takes it from one stat call per path; the Windows build has Identify open a handle for each
 * path, read the identity and close the handle again.
 */
#include "base/file_identity.h"

#ifndef _WIN32
#include <sys/stat.h>
#else
#include <windows.h>

#include "base/windows_text.h"
#endif

namespace crg {

#ifndef _WIN32

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // stat, unlike lstat, follows symbolic links, so a link equals its target. An inode number is
  // unique only within its device, hence both fields.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

#else

namespace {

bool Identify(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access asked for: the identity needs none, and a file open elsewhere
  // is still looked at. Folders open only with backup semantics.
  const HANDLE file = ::CreateFileW(windows::Widen(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The outcome is kept so that the handle is closed on failure as well.
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return known;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return Identify(a, first) && Identify(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

#endif

}  // namespace crg
