// What pbx says: one line each on stderr, "pbx: " then what failed (a
// path, or an entry's output path with its number and name), then the
// failure and the reason. Every line in one language: English, or Japanese
// for a user whose language is Japanese, the words from the message
// catalog (catalog/catalog.h) and the system's reasons in the same
// language where the system has it.
#pragma once

#include <cstdint>
#include <string>

#include "archive/io/error.h"
#include "catalog/catalog.h"

namespace pbx::cli {

using catalog::Msg;

// The language, decided once (catalog::UserLanguage()).
Language MessageLanguage();
bool JapaneseMessages();

// A message of the catalog in that language; {code_page} is the names'
// code page of this run.
std::string Text(Msg key, catalog::Args args = {});

// "entry 3 'a.txt'", the name as printable UTF-8.
std::string EntryLabel(int32_t number, const std::string& utf8_name);

// "FAILURE: REASON" for an error (catalog::FailureText).
std::string FailureWords(const Error& error);
// "pbx: WHAT: FAILURE: REASON\n"; WHAT is error.path, or label when the
// path is empty, or both as "PATH (LABEL)".
std::string FailureLine(const Error& error, const std::string& label = "");
// The second line of a failure that left an incomplete file behind.
std::string LeftoverLine(const Error& cleanup);
// "pbx: WHAT: TEXT\n" for the lines that are no system failure.
std::string NoteLine(const std::string& what, Msg key, const catalog::Args& args = {});

// Prints a line on stderr.
void Say(const std::string& line);

}  // namespace pbx::cli
