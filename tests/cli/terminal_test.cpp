// pbx on a terminal of its own (a pseudo-terminal, POSIX): what it draws
// there, as a user would see it.
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/pbx_child.h"
#include "tests/cli/pbx_runner.h"

namespace pbx::test {
namespace {

using Meanwhile = std::function<void(pid_t pbx, int terminal)>;

// Everything pbx ARGS writes on a terminal `columns` wide, run in cwd;
// meanwhile is called before any of it is read.
std::string OnTerminal(const std::string& cwd, const std::vector<std::string>& args, int columns,
                       const Meanwhile& meanwhile = nullptr) {
  winsize size = {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    setenv("LANGUAGE", "en", 1);
    std::vector<char*> argv = {const_cast<char*>(PBX_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(PBX_PATH, argv.data());
    _exit(127);
  }
  if (meanwhile) meanwhile(pid, terminal);
  std::string shown;
  char buf[4096];
  // Reading ends with EIO once pbx has ended and closed the terminal.
  for (ssize_t n; (n = read(terminal, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) shown.append(buf, static_cast<size_t>(n));
  close(terminal);
  waitpid(pid, nullptr, 0);
  return shown;
}

// The progress bar's lines in what a terminal was shown, the last one
// after the others.
std::vector<std::string> BarLines(const std::string& shown) {
  std::vector<std::string> bars;
  for (size_t start = 0; start < shown.size();) {
    const size_t end = std::min(shown.find_first_of("\r\n", start), shown.size());
    std::string line = shown.substr(start, end - start);
    if (const size_t erase = line.find("\033[K"); erase != std::string::npos) line.erase(erase);
    if (line.rfind("[", 0) == 0) bars.push_back(line);
    start = end + 1;
  }
  return bars;
}

// The progress bar fits a narrow terminal: none of its lines wraps.
TEST(Terminal, TheProgressBarFitsTheWidth) {
  TempDir dir;
  WriteFile(dir / "t.pbx", MakeArchive({{"a.bin", std::string(300000, 'a')}, {"b.bin", "b"}}));
  const std::vector<std::string> bars =
      BarLines(OnTerminal(dir.path(), {"extract", "-o", "out", "t.pbx"}, 40));
  ASSERT_FALSE(bars.empty());
  for (const std::string& bar : bars) EXPECT_LT(bar.size(), 40u) << bar;
}

// The bar is drawn on the terminal unless -O writes the entries there
// too, where it would wipe their last line (as curl's meter keeps off).
TEST(Terminal, NoProgressBarOverTheEntriesOfMinusO) {
  TempDir dir;
  WriteFile(dir / "t.pbx", MakeArchive({{"a.bin", std::string(300000, 'a')}, {"b.bin", "last"}}));
  struct Case {
    std::vector<std::string> args;
    bool bar;
  } cases[] = {
      {{"extract", "-o", "out", "t.pbx"}, true},
      {{"extract", "-O", "t.pbx"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const std::string shown = OnTerminal(dir.path(), c.args, 80);
    EXPECT_EQ(BarLines(shown).empty(), !c.bar);
    if (!c.bar) {
      EXPECT_TRUE(shown.ends_with("alast")) << shown.substr(shown.size() - 80);
    }
  }
}

// A terminal made narrower while pbx runs gets bars of its new width.
TEST(Terminal, TheProgressBarFollowsAChangeOfWidth) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 5000; ++i) {  // "e0001.bin\n" 5000 times: more than a terminal holds
    char name[16];
    std::snprintf(name, sizeof name, "e%04d.bin", i);
    entries.push_back({name, "x"});
  }
  WriteFile(dir / "t.pbx", MakeArchive(entries));
  const auto narrow_when_blocked = [](pid_t pbx, int terminal) {
    const bool blocked = WaitUntil([pbx] {
      std::ifstream wchan("/proc/" + std::to_string(pbx) + "/wchan");
      std::string waits;
      return std::getline(wchan, waits) && waits == "wait_woken";  // writing to a full terminal
    });
    EXPECT_TRUE(blocked);
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = 30;
    ioctl(terminal, TIOCSWINSZ, &size);
  };
  const std::vector<std::string> bars = BarLines(
      OnTerminal(dir.path(), {"extract", "-v", "-o", "out", "t.pbx"}, 60, narrow_when_blocked));
  ASSERT_FALSE(bars.empty());
  EXPECT_LT(bars.back().size(), 30u) << bars.back();
}

}  // namespace
}  // namespace pbx::test
