// The run's host in a terminal: progress on stderr, Ctrl-C as Stop.
#pragma once

#include "table/run_state.h"

namespace crg::cli {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP stop the run at any moment before the
// report is in place: the harvest at its next node, the stages after it at
// their next stop check, a system call that waits (opening a FIFO that no
// process writes to, writing to one that no process reads) at once: it fails,
// and a run that fails after a stop signal ends as stopped. A second one while
// the first is pending (a wait that the signal did not end) ends the process
// at once, removing any temporary file. SIGPIPE is ignored: a reader that
// goes away makes the write fail with a message.
class BatchHost : public RunHost {
 public:
  // Installs the signal handlers; `showProgress` draws the status line on stderr.
  explicit BatchHost(bool showProgress);
  ~BatchHost() override;

  bool Running() const override;
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string& text) override;
  void HandlePendingEvents() override;
  bool Interrupted(RunStage stage) const override;

  // The signal that stopped the run, 0 when none.
  int StopSignal() const;

  // Removes the status line from the terminal, so that what is printed next
  // starts a line of its own.
  void ClearStatus();

 private:
  bool running_ = false;
  bool showProgress_;
  bool statusShown_ = false;
  // In the tests' build of the program only (CRG_TEST_PAUSE,
  // configreport-cli-pausing): the stage named by CRG_TEST_PAUSE_AT
  // ("reading", "consolidating" or "writing") stops the process (SIGSTOP) at
  // its first stop check, so that a test may send a signal at that moment.
#ifdef CRG_TEST_PAUSE
  mutable const char* pauseAt_ = nullptr;
#endif
};

}  // namespace crg::cli
