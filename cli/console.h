// Standard output and standard error as UTF-8 text. A Windows console gets
// the text as UTF-16, so that Japanese names show right whatever its code
// page; files, pipes and POSIX terminals get the UTF-8 bytes.
#pragma once

#include <string>

namespace pbx::cli {

enum class Stream { kOut, kErr };

// Sets the streams up; call once before any output.
void InitConsole();

void Write(Stream stream, const std::string& utf8);
#ifdef __MINGW32__
#define PBX_PRINTF_FORMAT gnu_printf  // mingw's own printf takes C99 formats
#else
#define PBX_PRINTF_FORMAT printf
#endif
void Printf(Stream stream, const char* format, ...)
    __attribute__((format(PBX_PRINTF_FORMAT, 2, 3)));

// Standard output line by line, for readers that watch it as it comes.
void LineBufferOutput();

// True when the stream is a terminal or a console window.
bool IsTerminal(Stream stream);

// How many characters a line of the stream's terminal or console window
// holds now; 0 when it is none, or does not say.
int TerminalColumns(Stream stream);

// Flushes standard output; false when some of it was lost (a full disk, a
// closed pipe).
bool FlushOutput();
// Standard output failed (a full disk, a pipe whose reader is gone): the
// system's error number for the first failure, or 0. Safe from any thread,
// so that a run can stop at once rather than write on for nobody.
int OutputError();
// Notes a failed write to standard output made elsewhere (-O's data).
void NoteOutputError(int code);

}  // namespace pbx::cli
