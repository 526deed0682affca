// Ctrl-C, on POSIX (SIGINT) and in a Windows console alike.
#pragma once

namespace pbx::cli {

// Notes the first Ctrl-C; a second one ends the program at once, as
// Ctrl-C does by default. An interrupt ignored from the start (a
// background job) stays ignored.
void CatchFirstInterrupt();

// Notes every Ctrl-C, and on POSIX also SIGTERM and SIGHUP, without ever
// ending the program: for work that must clean up before it exits.
void CatchInterrupts();

bool Interrupted();

}  // namespace pbx::cli
