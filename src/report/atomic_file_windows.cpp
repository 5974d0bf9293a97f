// AtomicFile on Windows: a temporary file in the report's folder, moved over
// the target.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <filesystem>

#include "base/errors.h"
#include "base/windows_text.h"
#include "report/atomic_file.h"

namespace crg {
namespace {

namespace fs = std::filesystem;

// The temporary file being written, for RemoveUnfinishedFile, which on Windows
// runs in the console's own handler thread. Complete whenever
// `unfinishedNamed` is set.
wchar_t unfinishedName[MAX_PATH];
volatile std::sig_atomic_t unfinishedNamed = 0;

void SetUnfinished(const std::wstring& name) {
  unfinishedNamed = 0;
  if (name.size() >= MAX_PATH) return;
  std::wmemcpy(unfinishedName, name.c_str(), name.size() + 1);
  unfinishedNamed = 1;
}

void ClearUnfinished() { unfinishedNamed = 0; }

}  // namespace

bool NamesAnOpenFile(const std::string& path) { return path == "-"; }

// The file is open for sharing its deletion: it goes once the process has
// closed it, which ending the process does.
void RemoveUnfinishedFile() noexcept {
  if (unfinishedNamed) ::DeleteFileW(unfinishedName);
}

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

}  // namespace

struct AtomicFile::State {
  std::string path;
  fs::path target;
  std::wstring temporary;
  StopCheck checkStop;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool borrowed = false;  // the standard output: it stays open
  bool committed = false;
};

AtomicFile::AtomicFile(const std::string& path, StopCheck checkStop)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.path = path;
  s.checkStop = std::move(checkStop);
  if (path == "-") {
    s.file = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (s.file == INVALID_HANDLE_VALUE || s.file == nullptr) {
      FailWindows(path, "the standard output is not open", ERROR_INVALID_HANDLE);
    }
    s.borrowed = true;
    return;
  }
  s.target = fs::path(windows::Widen(path));
  const DWORD attributes = ::GetFileAttributesW(s.target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw Error("Cannot write the report " + Quoted(path) +
                ": it is a folder: " + std::strerror(EISDIR));
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    FailWindows(path, "the file is read-only", ERROR_ACCESS_DENIED);
  }

  fs::path folder = s.target.parent_path();
  if (folder.empty()) folder = L".";
  wchar_t temporary[MAX_PATH];
  // Creates an empty file with a unique name in the report's folder.
  if (::GetTempFileNameW(folder.c_str(), L"crg", 0, temporary) == 0) {
    FailWindows(path, "cannot create a file in the folder " + Quoted(Utf8(folder)),
                ::GetLastError());
  }
  // The system may give a name without having made the file (wine does, in
  // a folder that takes no file): the file is then made here, so that a
  // failure is told by its real cause.
  const bool made = ::GetFileAttributesW(temporary) != INVALID_FILE_ATTRIBUTES;
  s.file = ::CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                         made ? TRUNCATE_EXISTING : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (s.file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (made) ::DeleteFileW(temporary);
    FailWindows(path,
                std::string(made ? "cannot open" : "cannot create") + " a file in the folder " +
                    Quoted(Utf8(folder)),
                error);
  }
  s.temporary = temporary;
  SetUnfinished(s.temporary);
}

AtomicFile::~AtomicFile() {
  State& s = *state_;
  if (s.file != INVALID_HANDLE_VALUE && !s.borrowed) ::CloseHandle(s.file);
  if (!s.committed && !s.temporary.empty()) ::DeleteFileW(s.temporary.c_str());
  ClearUnfinished();
}

void AtomicFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(state_->file, bytes.data(), chunk, &written, nullptr)) {
      FailWindows(state_->path, "writing failed", ::GetLastError());
    }
    bytes.remove_prefix(written);
  }
}

void AtomicFile::Commit() {
  State& s = *state_;
  if (s.borrowed) {
    s.committed = true;
    return;
  }
  DWORD error = 0;
  if (!::FlushFileBuffers(s.file)) error = ::GetLastError();
  if (!::CloseHandle(s.file) && error == 0) error = ::GetLastError();
  s.file = INVALID_HANDLE_VALUE;
  // The last moment at which a stop leaves the target as it was.
  if (error == 0 && s.checkStop) s.checkStop();
  if (error == 0 && !::MoveFileExW(s.temporary.c_str(), s.target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ::GetLastError();
  }
  if (error != 0) FailWindows(s.path, "writing failed", error);
  s.committed = true;
  ClearUnfinished();
}

}  // namespace crg
