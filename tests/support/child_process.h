// Running a program of ours as a child process, as a script or a terminal
// user would, for the end-to-end tests.
#pragma once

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
// file permissions hold for it.
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& args,
                      bool unprivileged = false);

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
