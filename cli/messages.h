// What pbx says about failures: one line each on stderr, "pbx: " then what
// failed (a path, or an entry's output path with its number and name),
// then the failure and the system's reason. English, or Japanese for a
// user whose language is Japanese, with the window program's own texts as
// the words for the failures they name.
#pragma once

#include <cstdint>
#include <string>

#include "archive/error.h"

namespace pbx::cli {

// Decides the language once, from LANGUAGE, LC_ALL, LC_MESSAGES or LANG
// (the first one set), or else, on Windows, the user interface language.
bool JapaneseMessages();

// "entry 3 'a.txt'", the name as printable UTF-8.
std::string EntryLabel(int32_t number, const std::string& utf8_name);

// "pbx: WHAT: FAILURE: REASON\n"; WHAT is error.path, or label when the
// path is empty, or both as "PATH (LABEL)".
std::string FailureLine(const Error& error, const std::string& label = "");
// The second line of a failure that left an incomplete file behind.
std::string LeftoverLine(const Error& cleanup);
// The warning for an entry written with bytes the archive lacks.
std::string MissingDataLine(int32_t number, const std::string& utf8_name, int64_t missing);
// "pbx: WHAT: TEXT\n" for the few lines that are no system failure.
std::string NoteLine(const std::string& what, const std::string& english,
                     const std::string& japanese);

// Prints a line on stderr.
void Say(const std::string& line);

}  // namespace pbx::cli
