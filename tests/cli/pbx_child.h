// pbx as a child whose stdout is a pipe that the test reads only when it
// wants (POSIX): once the pipe is full, pbx waits in the middle of printing
// a line, where a test can interrupt it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace pbx::test {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of pbx's stdout
};

// Runs pbx ARGS in folder cwd, its stderr into the file stderr_path (a
// path relative to cwd, or /dev/null).
Child StartPbx(const std::string& cwd, const std::vector<std::string>& args,
               const std::string& stderr_path = "/dev/null");

// False when the condition did not come true within a minute.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition);

// Waits until pbx catches Ctrl-C.
[[nodiscard]] bool WaitUntilCatchingCtrlC(const Child& child);

// Waits until pbx catches Ctrl-C and has filled its pipe, so that it cannot
// finish before the test lets it.
[[nodiscard]] bool WaitUntilBlockedOnFullPipe(const Child& child);

// Sends one Ctrl-C (or another signal) and waits until pbx has taken it.
[[nodiscard]] bool Interrupt(const Child& child, int sig = 2 /* SIGINT */);

std::string ReadToEnd(int fd);

// Ends a child left behind by a failed assertion.
struct KillOnExit {
  const Child& child;
  bool armed = true;
  ~KillOnExit();
};

}  // namespace pbx::test
