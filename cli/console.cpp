#include "cli/console.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "archive/names/win32_text.h"
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace pbx::cli {

namespace {

FILE* File(Stream stream) { return stream == Stream::kOut ? stdout : stderr; }

std::atomic<int> g_output_error{0};

// After a write or flush of stdout: notes a failure, keeping the first.
void CheckOutput() {
  if (!std::ferror(stdout)) return;
  NoteOutputError(errno);
}

#ifdef _WIN32
HANDLE ConsoleOf(Stream stream) {
  HANDLE h = GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}
#endif

}  // namespace

void InitConsole() {
#ifdef _WIN32
  // Bytes out as they are: UTF-8, lines ending in "\n" alone.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The progress bar redraws its line with escape sequences.
  if (HANDLE console = ConsoleOf(Stream::kErr)) {
    DWORD mode;
    GetConsoleMode(console, &mode);
    SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
#endif
}

void Write(Stream stream, const std::string& utf8) {
#ifdef _WIN32
  if (HANDLE console = ConsoleOf(stream)) {
    std::fflush(File(stream));
    const std::wstring text = Utf8ToUtf16(utf8);
    DWORD written;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
#endif
  std::fwrite(utf8.data(), 1, utf8.size(), File(stream));
  if (stream == Stream::kOut) CheckOutput();
}

void Printf(Stream stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  Write(stream, std::string(text.data(), n > 0 ? static_cast<size_t>(n) : 0));
}

void LineBufferOutput() {
#ifdef _WIN32
  // The C library of Windows buffers whole blocks when asked for lines.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#endif
}

bool IsTerminal(Stream stream) {
#ifdef _WIN32
  return ConsoleOf(stream) != nullptr;
#elif defined(__EMSCRIPTEN__)
  // Emscripten's C library takes every standard stream for a terminal;
  // node, which runs pbx, knows.
  return EM_ASM_INT({ return require('tty').isatty($0) ? 1 : 0; }, stream == Stream::kOut ? 1 : 2);
#else
  return isatty(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO);
#endif
}

int TerminalColumns(Stream stream) {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE console = ConsoleOf(stream);
  if (!console || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
#elif defined(__EMSCRIPTEN__)
  // Node knows the terminal it writes to, as it knows whether there is one.
  return EM_ASM_INT(
      {
        const stream = $0 == 1 ? process.stdout : process.stderr;
        return stream.isTTY ? stream.columns : 0;
      },
      stream == Stream::kOut ? 1 : 2);
#else
  winsize size = {};
  const int fd = stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO;
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
#endif
}

bool FlushOutput() {
  std::fflush(stdout);
  CheckOutput();
  return OutputError() == 0;
}

int OutputError() { return g_output_error.load(); }

void NoteOutputError(int code) {
  int none = 0;
  g_output_error.compare_exchange_strong(none, code != 0 ? code : EIO);
}

}  // namespace pbx::cli
