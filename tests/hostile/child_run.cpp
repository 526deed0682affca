#include "tests/hostile/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pbx::hostile {

ChildRun RunInChild(Sandbox& s, const std::function<bool()>& prepare) {
  int fds[2];
  if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (!prepare()) ::_exit(3);
    const RunOutcome outcome = s.Run();
    std::string report =
        std::to_string(static_cast<int>(outcome)) + '\0' + s.window.progress + '\0';
    for (const std::string& m : s.window.Messages()) report += m + '\0';
    const char* p = report.data();
    size_t left = report.size();
    while (left > 0) {
      const ssize_t w = ::write(fds[1], p, left);
      if (w <= 0) ::_exit(4);
      p += w;
      left -= static_cast<size_t>(w);
    }
    ::_exit(0);  // no test teardown in the child
  }
  ::close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, r);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child ended with status " << status;

  ChildRun run;
  std::vector<std::string> fields;
  for (size_t begin = 0, end; (end = report.find('\0', begin)) != std::string::npos;
       begin = end + 1)
    fields.push_back(report.substr(begin, end - begin));
  if (fields.size() < 2) return run;
  run.outcome = std::stoi(fields[0]);
  run.progress = fields[1];
  run.messages.assign(fields.begin() + 2, fields.end());
  return run;
}

}  // namespace pbx::hostile
