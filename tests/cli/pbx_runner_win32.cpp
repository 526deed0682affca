// RunPbx on Windows: CreateProcessW with a command line quoted as the C
// library takes it apart, the output captured in files.
#include <windows.h>

#include <mutex>
#include <stdexcept>

#include "archive/io/error.h"
#include "archive/names/win32_text.h"
#include "tests/cli/pbx_runner.h"
#include "catalog/system_text.h"

namespace pbx::test {

namespace {

// One argument as CommandLineToArgvW and the C library read it back:
// backslashes are literal unless a quote follows them.
std::wstring Quote(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE h = CreateFileW(pbx::test::U8Path(path).c_str(), access, FILE_SHARE_READ, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("capture file " + path);
  return h;
}

// Sets variables in this process for a child to inherit, and puts the old
// values back when it goes.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::string>& settings) {
    for (const std::string& setting : settings) {
      const size_t eq = setting.find('=');
      const std::wstring name = pbx::Utf8ToUtf16(setting.substr(0, eq));
      wchar_t old[32767];
      const DWORD n = GetEnvironmentVariableW(name.c_str(), old, 32767);
      saved_.push_back({name, std::wstring(old, n), n > 0});
      SetEnvironmentVariableW(name.c_str(), pbx::Utf8ToUtf16(setting.substr(eq + 1)).c_str());
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      SetEnvironmentVariableW(it->name.c_str(), it->was_set ? it->value.c_str() : nullptr);
  }

 private:
  struct Saved {
    std::wstring name, value;
    bool was_set;
  };
  std::vector<Saved> saved_;
};

// Handles made inheritable are inherited by every child started while they
// are open, not only by the one they are meant for: a test that runs two
// pbx at once would hand each the other's capture files, and a child that
// holds another's input open for writing makes that run's open of it fail.
// Making the files and starting the child is one step at a time.
std::mutex g_starting;

}  // namespace

Result RunPbx(const std::vector<std::string>& args, const RunOptions& options) {
  TempDir capture;
  std::unique_lock<std::mutex> starting(g_starting);
  WriteFile(capture / "in", options.input);
  HANDLE in = InheritableFile(capture / "in", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = InheritableFile(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = InheritableFile(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
  const std::wstring program = pbx::Utf8ToUtf16(PBX_PATH);
  std::wstring command_line = Quote(program);
  for (const std::string& arg : args) command_line += L" " + Quote(pbx::Utf8ToUtf16(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const ScopedEnvironment environment(Environment(options));
  const std::wstring cwd = pbx::test::U8Path(options.cwd).wstring();
  // Wine now and then refuses to start a process under load; a refusal is
  // tried again before the test is failed with the system's reason.
  BOOL started = FALSE;
  DWORD refusal = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started =
        CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       options.cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
    if (!started) {
      refusal = GetLastError();
      Sleep(200);
    }
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  starting.unlock();
  if (!started)
    throw std::runtime_error("running pbx failed: " +
                             pbx::SystemErrorText(static_cast<int>(refusal)));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  Result result;
  result.exit_code = static_cast<int>(exit_code);
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

}  // namespace pbx::test
