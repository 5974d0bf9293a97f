// Running a program of ours as a child process, as a script or a terminal
// user would, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace crg::testing {

struct ChildOutcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  long peakKilobytes = 0;
};

// Runs `program` with `args`; its output goes through files in a folder of its
// own, so that the folders a test looks at hold only what the run left. With
// `unprivileged`, a test running as root runs the child as "nobody", so that
// file permissions hold for it; the files it is to reach belong in a
// ScratchDir(ScratchReach::Anyone). The program itself is started wherever it
// lies.
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& args,
                      bool unprivileged = false);

// How RunChildWith starts the child and what it does to it on the way.
struct ChildOptions {
  // The working folder (entered a folder at a time where the path is too long
  // for the system); removed after the child has entered it when
  // `removeWorkingFolder` is set. Empty: the test's own.
  std::string workingFolder;
  bool removeWorkingFolder = false;
  bool unprivileged = false;  // as in RunChild
  // With `pauseAt` set (CRG_TEST_PAUSE_AT: "reading", "consolidating" or
  // "writing"), a child that is the tests' build of the batch front end
  // (configreport-cli-pausing) stops itself at that stage's first stop check;
  // `signals` are sent to it then, and it is continued.
  const char* pauseAt = nullptr;
  // A library that the child loads before all others (LD_PRELOAD), and
  // "NAME=value" entries added to its environment. With `stopsItself` the
  // child is expected to stop itself (as with `pauseAt`), and `signals` are
  // sent then.
  std::string preload;
  std::vector<std::string> environment;
  bool stopsItself = false;
  // With `waitsInOpen` set, the signals are sent, each once the one before has
  // been handled, while the child waits in open() (a FIFO with no partner).
  bool waitsInOpen = false;
  std::vector<int> signals;
  // A limit of the child's address space, in bytes (0: none).
  unsigned long long addressSpaceLimit = 0;
  // Called with the child's process id once it runs, before it is waited for.
  std::function<void(pid_t)> whileRunning;
};

// Waits (up to 30 s) until process `pid` waits in the system call numbered
// `call` (e.g. SYS_write) with no signal pending for it.
void WaitUntilWaitingIn(pid_t pid, long call);

ChildOutcome RunChildWith(const std::string& program, const std::vector<std::string>& args,
                          const ChildOptions& options);

struct InterruptedRun {
  int status = -1;     // as in ChildOutcome
  bool shown = false;  // whether `shown` appeared before the time ran out
  std::string screen;  // everything the child wrote to its terminal
};

// Runs `program` with `args` on a pseudo-terminal, sends Ctrl-C (SIGINT) once
// `shown` appears on its screen, and waits for it to end.
InterruptedRun InterruptWhenShown(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& shown);

}  // namespace crg::testing
