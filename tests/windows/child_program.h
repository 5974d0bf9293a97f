// A Windows program started by a test and waited for. Its output goes through
// files, since a process it starts (the out-of-process server that COM
// starts) inherits the handles, and a pipe would stay open with it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace crg::testing {

struct Outcome {
  DWORD status = 0;  // STILL_ACTIVE when the program had not ended in time
  std::string out;
  std::string err;
};

// `path` as a full Windows path ("Z:\work\..."). The build knows files by
// their Unix paths, which on Windows name a path on the current drive, and
// which a front end would take for a Windows-style option.
std::string FullWindowsPath(const std::filesystem::path& path);

class ChildProgram {
 public:
  // Starts `program` with `args`, each quoted; a failure to start is a test failure.
  ChildProgram(const std::string& program, const std::vector<std::string>& args);
  // Ends the program if it is still running.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  DWORD Id() const { return process_.dwProcessId; }
  // Waits up to `milliseconds` for the program to end.
  Outcome Wait(DWORD milliseconds = 60'000);

 private:
  ScratchDir io_;
  PROCESS_INFORMATION process_{};
};

// Runs `program` with `args` and waits for it.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace crg::testing
