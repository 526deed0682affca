// A run in a forked child (POSIX), so that a test can take from the process
// what it could do (grow files, read as root) without losing it itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/hostile/hostile_common.h"

namespace pbx::hostile {

// What a run in a child process left in its window.
struct ChildRun {
  int outcome = -1;
  std::string progress;
  std::vector<std::string> messages;
};

// Runs the sandbox's extraction in a child after prepare(), which returns
// false when it could not do its part; reports back through a pipe.
ChildRun RunInChild(Sandbox& s, const std::function<bool()>& prepare);

}  // namespace pbx::hostile
