/*
 * Starts a program with its standard output and error sent to two files in a scratch directory,
 * and reads those files back once the wait is over. The constructor starts the process, Wait
 * collects the status and both texts, and the destructor ends a process that is still running. A
 * null process handle marks a start that failed, and both Wait and the destructor check for it
 * first.
 */
#include "child_program.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/windows_text.h"

namespace crg::testing {

std::string FullWindowsPath(const std::filesystem::path& path) {
  wchar_t full[MAX_PATH];
  ::GetFullPathNameW(path.wstring().c_str(), MAX_PATH, full, nullptr);
  return windows::FromWide(full);
}

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args) {
  // TRUE makes the two file handles inheritable; without it CreateProcessW would not pass them on
  // to the child.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto create = [&](const char* name) {
    return ::CreateFileW((io_.path() / name).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out = create("stdout");
  const HANDLE err = create("stderr");
  // CreateProcessW gets no separate program name, so it takes the first token here; the quotes
  // keep a path with spaces whole.
  std::wstring commandLine = L"\"" + windows::Widen(FullWindowsPath(program)) + L"\"";
  for (const auto& arg : args) commandLine += L" \"" + windows::Widen(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  // Under a loaded machine wine now and then refuses to start a process with
  // ERROR_INTERNAL_ERROR and starts the same one a moment later; any other
  // refusal is the program's own, and a test failure at once.
  constexpr int kStarts = 5;
  // The pauses grow by 250 ms: 250, 500, 750 and 1000, so 2.5 seconds pass before the fifth
  // refusal is final.
  for (int start = 1;; ++start) {
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process_))
      break;
    const DWORD error = ::GetLastError();
    process_ = {};
    if (error != ERROR_INTERNAL_ERROR || start == kStarts) {
      ADD_FAILURE() << "cannot start " << program << ": error " << error << " (attempt " << start
                    << ")";
      break;
    }
    std::fprintf(stderr, "starting %s: error %lu, trying again\n", program.c_str(),
                 static_cast<unsigned long>(error));
    ::Sleep(250 * start);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
}

ChildProgram::~ChildProgram() {
  if (process_.hProcess == nullptr) return;
  // A zero timeout only asks whether the process still runs. TerminateProcess returns before the
  // process is gone, hence the second wait.
  if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, 10'000);
  }
  ::CloseHandle(process_.hProcess);
  ::CloseHandle(process_.hThread);
}

Outcome ChildProgram::Wait(DWORD milliseconds) {
  Outcome outcome;
  // This outcome has status 0 and empty texts; the constructor has already recorded the failure.
  if (process_.hProcess == nullptr) return outcome;
  ::WaitForSingleObject(process_.hProcess, milliseconds);
  ::GetExitCodeProcess(process_.hProcess, &outcome.status);
  outcome.out = ReadFileBytes(io_ / "stdout");
  outcome.err = ReadFileBytes(io_ / "stderr");
  return outcome;
}

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  ChildProgram child(program, args);
  return child.Wait();
}

}  // namespace crg::testing
