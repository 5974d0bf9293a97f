#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/test_support.h"

namespace crg::testing {
namespace {

int StatusOf(int wait) { return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait); }

[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(98);
}

// Appends what the terminal has to `screen`, waiting up to `timeoutMs` for
// it; false once the terminal is closed or has nothing.
bool ReadTerminal(int terminal, std::string& screen, int timeoutMs) {
  pollfd p{terminal, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(terminal, buffer, sizeof buffer);
  if (n <= 0) return false;
  screen.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& args,
                      bool unprivileged) {
  ScratchDir io;
  const std::string outPath = (io / "stdout").string();
  const std::string errPath = (io / "stderr").string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(99);
    }
    Exec(program, args);
  }
  int wait = 0;
  rusage usage{};
  ::wait4(child, &wait, 0, &usage);
  return {StatusOf(wait), ReadFileBytes(outPath), ReadFileBytes(errPath), usage.ru_maxrss};
}

InterruptedRun InterruptWhenShown(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& shown) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) Exec(program, args);
  InterruptedRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (run.screen.find(shown) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    ReadTerminal(terminal, run.screen, 100);
  }
  run.shown = run.screen.find(shown) != std::string::npos;
  ::kill(child, SIGINT);
  // Drain the terminal so the child never blocks on a full buffer.
  while (ReadTerminal(terminal, run.screen, 2000)) {
  }
  int wait = 0;
  ::waitpid(child, &wait, 0);
  ::close(terminal);
  run.status = StatusOf(wait);
  return run;
}

}  // namespace crg::testing
