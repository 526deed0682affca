// RunPbx on POSIX: fork and exec, with the output captured in files.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/cli/pbx_runner.h"

namespace pbx::test {

namespace {

// Drops root's rights for those of user, with its own group and groups.
bool BecomeUser(const std::string& user, const std::vector<std::string>& groups) {
  // Fails if the user or any named group is unknown, before anything is changed.
  const passwd* account = getpwnam(user.c_str());
  if (!account) return false;
  std::vector<gid_t> ids;
  for (const std::string& name : groups) {
    const group* g = getgrnam(name.c_str());
    if (!g) return false;
    ids.push_back(g->gr_gid);
  }
  // Groups and group id are set while still root; once setuid gives root up, setgroups and setgid
  // would be refused.
  return setgroups(ids.size(), ids.data()) == 0 && setgid(account->pw_gid) == 0 &&
         setuid(account->pw_uid) == 0;
}

[[noreturn]] void ExecPbx(const std::vector<std::string>& args, const RunOptions& options,
                          int in_fd, int out_fd, int err_fd) {
  dup2(in_fd, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  static std::vector<std::string> env;  // putenv keeps the strings
  env = Environment(options);
  for (std::string& setting : env) putenv(setting.data());
  if (options.file_size_limit >= 0) {
    // A write past the limit then fails with EFBIG instead of killing pbx.
    signal(SIGXFSZ, SIG_IGN);
    const auto limit = static_cast<rlim_t>(options.file_size_limit);
    rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
  }
  if (!options.user.empty() && !BecomeUser(options.user, options.groups)) _exit(126);
  if (options.open_files_limit >= 0) {
    // Only what pbx needs stays open beyond the three standard streams.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
    const auto limit = static_cast<rlim_t>(options.open_files_limit);
    rlimit rl = {limit, limit};
    // The limit bounds descriptor numbers: with 5, pbx can open only 3 and 4.
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  std::vector<char*> argv = {const_cast<char*>(PBX_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(PBX_PATH, argv.data());
  _exit(127);
}

}  // namespace

Result RunPbx(const std::vector<std::string>& args, const RunOptions& options) {
  // Standard input is always a file, empty when no input is given, so a read of it ends at once in
  // that case.
  TempDir capture;
  WriteFile(capture / "in", options.input);
  const std::string out_path = capture / "out", err_path = capture / "err";
  const int in_fd = open((capture / "in").c_str(), O_RDONLY);
  const int out_fd = options.output_file.empty()
                         ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                         : open(options.output_file.c_str(), O_WRONLY);
  const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) throw std::runtime_error("capture files");
  const pid_t pid = fork();
  // The child either becomes pbx or exits with 126 when setup fails or 127 when exec fails.
  if (pid == 0) ExecPbx(args, options, in_fd, out_fd, err_fd);
  close(in_fd);
  close(out_fd);
  // The parent drops its copies; pbx keeps its own.
  close(err_fd);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) throw std::runtime_error("running pbx failed");
  Result result;
  // A pbx killed by a signal reports -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace pbx::test
