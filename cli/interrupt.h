// Requests to stop from outside: Ctrl-C (SIGINT), SIGTERM and SIGHUP on
// POSIX, which timeout, systemd and a closed terminal send; in a Windows
// console Ctrl-C, Ctrl-Break and closing the console window.
#pragma once

namespace pbx::cli {

// Notes the first request; a second one ends the program at once, as the
// signal does by default, once the files being written under their names
// are removed (RemoveFilesInFlight). A signal ignored from the start (a
// background job's Ctrl-C, HUP under nohup) stays ignored.
void CatchFirstInterrupt();

bool Interrupted();

// The exit status for a run the first request stopped: 128 + its signal,
// as shells report a program the signal ended (130 Ctrl-C, 143 TERM, 129
// HUP); on Windows 130 for every console event.
int InterruptStatus();

}  // namespace pbx::cli
