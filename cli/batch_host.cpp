#include "batch_host.h"

#include <csignal>
#include <cstdio>

namespace crg::cli {
namespace {

// Set by the Ctrl-C handler; read at the harvest's event pass.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

}  // namespace

BatchHost::BatchHost(bool showProgress) : showProgress_(showProgress) {
  std::signal(SIGINT, OnInterrupt);
}

BatchHost::~BatchHost() { std::signal(SIGINT, SIG_DFL); }

bool BatchHost::Running() const { return running_ && interrupted == 0; }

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
