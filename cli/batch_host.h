// The run's host in a terminal: progress on stderr, Ctrl-C as Stop.
#pragma once

#include "table/run_state.h"

namespace crg::cli {

class BatchHost : public RunHost {
 public:
  // Installs the Ctrl-C handler; `showProgress` draws the status line on stderr.
  explicit BatchHost(bool showProgress);
  ~BatchHost() override;

  bool Running() const override;
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string& text) override;
  void HandlePendingEvents() override;

  // Removes the status line from the terminal, so that what is printed next
  // starts a line of its own.
  void ClearStatus();

 private:
  bool running_ = false;
  bool showProgress_;
  bool statusShown_ = false;
};

}  // namespace crg::cli
