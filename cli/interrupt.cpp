#include "cli/interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "cli/cli.h"
#include "cli/console.h"

namespace pbx::cli {

namespace {

// Set from a signal handler, or on Windows from the thread the system
// starts for a console event.
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{SIGINT};

#ifdef _WIN32
bool g_second_is_fatal = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // FALSE hands the event on to the default handler, which ends the
      // program.
      if (g_second_is_fatal && g_interrupted.load()) return FALSE;
      g_interrupted = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the program as soon as this returns (or a few
      // seconds later): the run finishes its entries meanwhile, and the
      // program's own exit ends this thread.
      g_interrupted = true;
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The signals CatchFirstInterrupt caught, to give back to the system
// after the first one.
std::atomic<bool> g_caught[std::size(kStopSignals)];

void OnSignal(int sig) {
  if (!g_interrupted.exchange(true)) g_signal = sig;
}

// The first stop: any further one ends the program as the system would.
void OnFirstSignal(int sig) {
  OnSignal(sig);
  struct sigaction fatal = {};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  for (size_t k = 0; k < std::size(kStopSignals); ++k)
    if (g_caught[k]) sigaction(kStopSignals[k], &fatal, nullptr);
}

void Catch(void (*handler)(int), bool keep_ignored) {
  struct sigaction action = {}, old = {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One handler at a time: the second of two signals at once finds the
  // first one noted.
  for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  for (size_t k = 0; k < std::size(kStopSignals); ++k) {
    const int sig = kStopSignals[k];
    if (sigaction(sig, &action, &old) != 0) continue;
    if (keep_ignored && old.sa_handler == SIG_IGN) {
      sigaction(sig, &old, nullptr);
      continue;
    }
    g_caught[k] = true;
  }
}
#endif

}  // namespace

void CatchFirstInterrupt() {
#ifdef _WIN32
  g_second_is_fatal = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  Catch(OnFirstSignal, true);
#endif
}

void CatchInterrupts() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  Catch(OnSignal, false);
#endif
}

bool Interrupted() { return g_interrupted.load(); }

int InterruptStatus() {
#ifdef _WIN32
  return 128 + SIGINT;
#else
  return 128 + g_signal.load();
#endif
}

bool StopRequested() { return Interrupted() || OutputError() != 0; }

int StopStatus() {
  if (Interrupted()) return InterruptStatus();
  return OutputError() == EPIPE ? kExitOutputClosed : kExitFailure;
}

}  // namespace pbx::cli
