/*
 * Runs programs as child processes and collects their exit status and output. RunChildWith forks,
 * applies the options in the child between fork and exec, then signals and reaps it from the
 * parent and reads back the two files that took its stdout and stderr. A child that cannot be set
 * up exits with 97 (folder or memory limit), 98 (exec) or 99 (dropping privileges), so these
 * values point to the harness. InterruptWhenShown uses a pseudo-terminal instead, and sends SIGINT
 * after watching the screen.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "support/test_support.h"

namespace crg::testing {
namespace {

// Death by a signal becomes 128 plus its number, as in a shell: SIGINT (2) gives 130.
int StatusOf(int wait) { return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait); }

// Starts `program` in this process: the file open as `opened` where given
// (opened before dropping to "nobody", who may not pass the folders above
// it), else by its path.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& args,
                       int opened = -1) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The empty path with AT_EMPTY_PATH runs the descriptor itself. Either exec returns only on
  // failure, which ends in exit 98.
  if (opened >= 0) {
    ::execveat(opened, "", argv.data(), environ, AT_EMPTY_PATH);
  } else {
    ::execv(program.c_str(), argv.data());
  }
  ::_exit(98);
}

// Appends what the terminal has to `screen`, waiting up to `timeoutMs` for
// it; false once the terminal is closed or has nothing.
bool ReadTerminal(int terminal, std::string& screen, int timeoutMs) {
  pollfd p{terminal, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = ::read(terminal, buffer, sizeof buffer);
  // On Linux, reading the master side fails with EIO once the child's side is closed, so an error
  // here is the normal end.
  if (n <= 0) return false;
  screen.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// The fields of /proc/<pid>/<file>'s line that starts with `key`, or "".
std::string ProcLine(pid_t pid, const char* file, const std::string& key) {
  const std::string text = ReadFileBytes("/proc/" + std::to_string(pid) + "/" + file);
  // An empty key matches at 0 and so yields the whole first line.
  const auto at = text.find(key);
  if (at == std::string::npos) return "";
  return text.substr(at + key.size(), text.find('\n', at) - at - key.size());
}

// Enters `folder`, a folder at a time where the whole path is too long.
bool Enter(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  if (folder.front() == '/' && ::chdir("/") != 0) return false;
  for (std::size_t at = 0; at < folder.size();) {
    // Empty parts are skipped: "/a//b" enters "a", then "b".
    const std::size_t end = std::min(folder.find('/', at), folder.size());
    if (end > at && ::chdir(folder.substr(at, end - at).c_str()) != 0) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

void WaitUntilWaitingIn(pid_t pid, long call) {
  // The trailing space keeps call 25 from matching 257.
  const std::string prefix = std::to_string(call) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const bool inCall = ProcLine(pid, "syscall", "").rfind(prefix, 0) == 0;
    // A signal still pending would absorb a second one of the same number, so both the thread's
    // and the process's sets must be empty.
    const bool nonePending = ProcLine(pid, "status", "SigPnd:\t") == "0000000000000000" &&
                             ProcLine(pid, "status", "ShdPnd:\t") == "0000000000000000";
    if (inCall && nonePending) return;
    ::usleep(2000);
  }
}

ChildOutcome RunChildWith(const std::string& program, const std::vector<std::string>& args,
                          const ChildOptions& options) {
  ScratchDir io;
  const std::string outPath = (io / "stdout").string();
  const std::string errPath = (io / "stderr").string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    if (!options.workingFolder.empty()) {
      if (!Enter(options.workingFolder)) ::_exit(97);
      if (options.removeWorkingFolder && ::rmdir(options.workingFolder.c_str()) != 0) ::_exit(97);
    }
    if (options.pauseAt) ::setenv("CRG_TEST_PAUSE_AT", options.pauseAt, 1);
    if (!options.preload.empty()) {
      ::setenv("LD_PRELOAD", options.preload.c_str(), 1);
      // Under the sanitizer, whose runtime would otherwise insist on coming first.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string order = "verify_asan_link_order=0";
      ::setenv("ASAN_OPTIONS", asan ? (std::string(asan) + ":" + order).c_str() : order.c_str(), 1);
    }
    for (const std::string& entry : options.environment) {
      ::putenv(const_cast<char*>(entry.c_str()));
    }
    if (options.addressSpaceLimit != 0) {
      // Soft and hard limits are equal, and the program inherits them through exec.
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(97);
    }
    int opened = -1;
    if (options.unprivileged && ::geteuid() == 0) {
      opened = ::open(program.c_str(), O_PATH | O_CLOEXEC);
      // Groups go first and the user last, because after setuid the process may no longer change
      // its groups.
      if (opened < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
          ::setuid(65534) != 0) {
        ::_exit(99);
      }
    }
    Exec(program, args, opened);
  }
  int wait = 0;
  rusage usage{};
  // Called before any wait, so the pid still belongs to this child even if it has already ended.
  if (options.whileRunning) options.whileRunning(child);
  if (options.pauseAt || options.stopsItself) {
    // Stopped at the stage, or ended without reaching it.
    ::wait4(child, &wait, WUNTRACED, &usage);
    // The child has already been reaped here, so a second wait4 would have nothing to collect.
    if (!WIFSTOPPED(wait)) {
      return {StatusOf(wait), ReadFileBytes(outPath), ReadFileBytes(errPath), usage.ru_maxrss};
    }
    // Signals sent to a stopped child stay pending, SIGKILL aside, so it meets them all when
    // SIGCONT resumes it.
    for (const int signal : options.signals) ::kill(child, signal);
    ::kill(child, SIGCONT);
  } else if (options.waitsInOpen) {
    // Each signal waits until the child is back in openat, so repeats are delivered one by one.
    for (const int signal : options.signals) {
      WaitUntilWaitingIn(child, SYS_openat);
      ::kill(child, signal);
    }
  }
  ::wait4(child, &wait, 0, &usage);
  return {StatusOf(wait), ReadFileBytes(outPath), ReadFileBytes(errPath), usage.ru_maxrss};
}

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& args,
                      bool unprivileged) {
  ChildOptions options;
  options.unprivileged = unprivileged;
  return RunChildWith(program, args, options);
}

InterruptedRun InterruptWhenShown(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& shown) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) Exec(program, args);
  InterruptedRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // ReadTerminal's result is ignored, since false may only mean 100 ms of silence; the text or the
  // deadline ends the loop.
  while (run.screen.find(shown) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    ReadTerminal(terminal, run.screen, 100);
  }
  // Settled before SIGINT is sent, so text printed in response to it does not count.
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
