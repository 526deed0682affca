// Standard input that is no archive, fed through a pipe as a script would:
// pbx looks at its head as it arrives and answers at once, rather than
// keeping everything first (and never ending on an endless stream).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

struct Fed {
  Result result;
  int64_t taken = 0;  // the bytes pbx read, or its pipe held, before it ended
};

// Runs pbx ARGS with head and then up to total zero bytes on a pipe as its
// standard input; writes until pbx stops reading.
Fed FeedPbx(const std::vector<std::string>& args, const std::string& head, int64_t total) {
  TempDir capture;
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const std::string err_path = capture / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (!freopen(err_path.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(126);
    putenv(const_cast<char*>("LANGUAGE=en"));
    std::vector<char*> argv = {const_cast<char*>(PBX_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PBX_PATH, argv.data());
    _exit(127);
  }
  close(fds[0]);
  // A write to a pipe that pbx has left fails instead of ending the test.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  Fed fed;
  std::string block = head + std::string((1 << 16) - head.size(), '\0');
  while (fed.taken < total) {
    const ssize_t n = write(fds[1], block.data(), block.size());
    if (n <= 0) break;
    fed.taken += n;
    block.assign(block.size(), '\0');
  }
  close(fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
  int status = 0;
  waitpid(pid, &status, 0);
  fed.result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fed.result.err = ReadFile(err_path);
  return fed;
}

TEST(Stdin, WhatIsNoArchiveIsRefusedAtOnce) {
  constexpr int64_t kFed = 100000000;  // head -c 100000000 /dev/zero
  std::string huge_directory = std::string("Pandora.box") + '\0' + "\xFF\xFF\xFF\x7F";
  struct Case {
    std::vector<std::string> args;
    std::string head;
    std::string err;
  } cases[] = {
      {{"list", "-"}, "", "pbx: -: not a PBX archive\n"},
      {{"extract", "-o", "out", "-"}, "", "pbx: -: not a PBX archive\n"},
      {{"list", "-"},
       huge_directory,
       "pbx: -: not a PBX archive: the directory holds more than 8191 entries\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.head.empty() ? ", zeros" : ", a huge directory"));
    const Fed fed = FeedPbx(c.args, c.head, kFed);
    EXPECT_EQ(fed.result.code(), 1);
    EXPECT_EQ(fed.result.err, c.err);
    // What pbx read before it answered: its first block, and what the
    // pipe held then; far from all.
    EXPECT_LT(fed.taken, kFed / 10);
  }
}

}  // namespace
}  // namespace pbx::test
