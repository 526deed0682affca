#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace pbx::cli {

namespace {

// Set from a signal handler, or on Windows from the thread the system
// starts for a console event.
std::atomic<bool> g_interrupted{false};

#ifdef _WIN32
bool g_second_is_fatal = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // FALSE hands the event on to the default handler, which ends the program.
  if (g_second_is_fatal && g_interrupted.load()) return FALSE;
  g_interrupted = true;
  return TRUE;
}
#else
void OnSignal(int) { g_interrupted = true; }
#endif

}  // namespace

void CatchFirstInterrupt() {
#ifdef _WIN32
  g_second_is_fatal = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  // SA_RESETHAND makes the second one fatal.
  struct sigaction action = {}, old = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGINT, &action, &old) == 0 && old.sa_handler == SIG_IGN)
    sigaction(SIGINT, &old, nullptr);
#endif
}

void CatchInterrupts() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
#endif
}

bool Interrupted() { return g_interrupted.load(); }

}  // namespace pbx::cli
