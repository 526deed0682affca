#include "cli/interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

#include "archive/io/disk.h"
#include "cli/cli.h"
#include "cli/console.h"

namespace pbx::cli {

namespace {

// Set from a signal handler, or on Windows from the thread the system
// starts for a console event.
std::atomic<bool> g_interrupted{false};
std::atomic<int> g_signal{SIGINT};

#ifdef _WIN32
// The system ends a program whose console is closed, or whose user logs
// off, about five seconds after telling it.
constexpr DWORD kGraceBeforeEnd = 4000;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // FALSE hands the event on to the default handler, which ends the
      // program.
      if (g_interrupted.load()) {
        RemoveFilesInFlight();
        return FALSE;
      }
      g_interrupted = true;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the program as soon as this returns, or a few
      // seconds later: the run finishes its entries meanwhile, and the
      // program's own exit ends this thread. Files still being written
      // when time runs out go first.
      g_interrupted = true;
      Sleep(kGraceBeforeEnd);
      RemoveFilesInFlight();
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
}
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first stop is noted; a further one ends the program as the system
// would, once the files being written are gone: an entry's file or a new
// archive cut short must not stay under its name.
void OnFirstSignal(int sig) {
  if (!g_interrupted.exchange(true)) {
    g_signal = sig;
    return;
  }
  RemoveFilesInFlight();
  struct sigaction fatal = {};
  fatal.sa_handler = SIG_DFL;
  sigemptyset(&fatal.sa_mask);
  sigaction(sig, &fatal, nullptr);
  // Blocked while its handler runs: let it through to end the program.
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  raise(sig);
}

void Catch() {
  struct sigaction action = {}, old = {};
  action.sa_handler = OnFirstSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One handler at a time: the second of two signals at once finds the
  // first one noted.
  for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kStopSignals) {
    if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN)
      sigaction(sig, &old, nullptr);
  }
}
#endif

}  // namespace

void CatchFirstInterrupt() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  Catch();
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
