// The run's host in a terminal: progress on stderr, Ctrl-C as Stop.
#pragma once

#include "run/component_table.h"

namespace crg::cli {

// Thrown by EndProgram and caught in main, so that the program ends through
// the normal unwinding and every object is released.
struct ProgramEnd {
  RunEnd how;
};

class BatchHost : public RunHost {
 public:
  // Installs the Ctrl-C handler; `showProgress` draws the status line on stderr.
  explicit BatchHost(bool showProgress);
  ~BatchHost() override;

  bool Running() const override;
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string& text) override;
  void HandlePendingEvents() override;
  [[noreturn]] void EndProgram(RunEnd how) override;

 private:
  // Removes the status line from the terminal.
  void ClearStatus();

  bool running_ = false;
  bool showProgress_;
  bool statusShown_ = false;
};

}  // namespace crg::cli
