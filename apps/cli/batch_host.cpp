#include "batch_host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report/atomic_file.h"

namespace crg::cli {
namespace {

// The first stop signal received; read at the stop checks.
volatile std::sig_atomic_t stopSignal = 0;

constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

extern "C" void OnStopSignal(int signal) {
  if (stopSignal != 0) {
    // The first one has not ended the run: it waits where no check comes.
    RemoveUnfinishedFile();
    std::_Exit(128 + signal);
  }
  stopSignal = signal;
#ifdef _WIN32
  // The system restores the default handler before calling this one.
  std::signal(signal, OnStopSignal);
#endif
}

#ifdef CRG_TEST_PAUSE
// The stage's name as CRG_TEST_PAUSE_AT gives it (the test build only).
const char* StageName(RunStage stage) {
  switch (stage) {
    case RunStage::Consolidating:
      return "consolidating";
    case RunStage::Writing:
      return "writing";
    case RunStage::Reading:
      return "reading";
  }
  return "";
}
#endif

}  // namespace

BatchHost::BatchHost(bool showProgress) : showProgress_(showProgress) {
#ifdef CRG_TEST_PAUSE
  pauseAt_ = std::getenv("CRG_TEST_PAUSE_AT");
#endif
  for (const int signal : kStopSignals) {
#ifdef _WIN32
    std::signal(signal, OnStopSignal);
#else
    // Without SA_RESTART: a system call that waits (opening a FIFO that no
    // process writes to, writing to one that no process reads) ends with
    // EINTR, and the run, which then fails, ends as stopped.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
#endif
  }
#ifdef SIGPIPE
  // A reader that goes away is a failed write with a message, not the end.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

BatchHost::~BatchHost() {
  for (const int signal : kStopSignals) std::signal(signal, SIG_DFL);
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_DFL);
#endif
}

bool BatchHost::Running() const { return running_ && stopSignal == 0; }

bool BatchHost::Interrupted(RunStage stage) const {
#ifdef CRG_TEST_PAUSE
  if (pauseAt_ && std::strcmp(pauseAt_, StageName(stage)) == 0) {
    pauseAt_ = nullptr;
    ::raise(SIGSTOP);
  }
#else
  (void)stage;
#endif
  return stopSignal != 0;
}

int BatchHost::StopSignal() const { return stopSignal; }

void BatchHost::SetStatus(const std::string& text) {
  if (!showProgress_) return;
  // Redrawn in place: carriage return, the text, and erase to the end of line.
  std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
  std::fflush(stderr);
  statusShown_ = true;
}

void BatchHost::HandlePendingEvents() {
  // A terminal has no clicks to handle; Ctrl-C arrives through the signal flag.
}

void BatchHost::ClearStatus() {
  if (!statusShown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  statusShown_ = false;
}

}  // namespace crg::cli
