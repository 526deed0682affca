/*
 * Starts pbx as a forked child whose stdout is a pipe that the test holds, then lets the test wait
 * on the child's state as Linux reports it under /proc: whether it catches SIGINT, whether it
 * sleeps in a pipe write, whether a sent signal is still pending. StartPbx comes first, and its
 * Child feeds the waits and Interrupt. A KillOnExit holding that Child kills and reaps the child
 * and closes the pipe unless it is disarmed. Each wait polls and gives up after a minute.
 */
#include "tests/cli/pbx_child.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace pbx::test {

namespace {

std::string ProcText(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the signal set of /proc/PID/status's line `field` holds sig.
bool SignalIn(pid_t pid, const std::string& field, int sig) {
  const std::string status = ProcText(pid, "status");
  const size_t at = status.find(field + ":");
  if (at == std::string::npos) return false;
  // The field is a hex mask with bit sig-1 for signal sig: SigCgt 0000000000000002 holds SIGINT
  // (2); stoull stops at the line's end.
  return std::stoull(status.substr(at + field.size() + 1), nullptr, 16) & (1ull << (sig - 1));
}

bool CatchesSigint(pid_t pid) { return SignalIn(pid, "SigCgt", SIGINT); }

int PipeBytes(int fd) {
  int n = 0;
  // Bytes written to the pipe and not yet read; stays 0 if the ioctl fails.
  ioctl(fd, FIONREAD, &n);
  return n;
}

}  // namespace

Child StartPbx(const std::string& cwd, const std::vector<std::string>& args,
               const std::string& stderr_path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen(stderr_path.c_str(), "w", stderr)) _exit(126);
    // Signals ignored in the test process would stay ignored across exec; defaults leave pbx's own
    // handling as all the test sees.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    std::vector<char*> argv = {const_cast<char*>(PBX_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(PBX_PATH, argv.data());
    _exit(127);
  }
  // Without closing its write end the test would never see end of file in ReadToEnd.
  close(fds[1]);
  return {pid, fds[0]};
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitUntilCatchingCtrlC(const Child& child) {
  return WaitUntil([&] { return CatchesSigint(child.pid); });
}

bool WaitUntilBlockedOnFullPipe(const Child& child) {
  return WaitUntilCatchingCtrlC(child) && WaitUntil([&] {
           // A Linux pipe holds 64 KiB by default, so more than 60000 bytes waiting and a sleep in
           // pipe_write mean pbx is stuck writing.
           return PipeBytes(child.out) > 60000 &&
                  ProcText(child.pid, "wchan").find("pipe_write") != std::string::npos;
         });
}

bool Interrupt(const Child& child, int sig) {
  kill(child.pid, sig);
  // Delivered: no longer pending for the process as a whole. Looked at
  // often, so that a test can send the next at once.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // ShdPnd is the process-wide pending set; the signal leaves it once some thread takes it.
  while (SignalIn(child.pid, "ShdPnd", sig)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

KillOnExit::~KillOnExit() {
  if (!armed) return;
  kill(child.pid, SIGKILL);
  // Reaping the killed child leaves no zombie behind; the pipe is then closed.
  waitpid(child.pid, nullptr, 0);
  close(child.out);
}

}  // namespace pbx::test
