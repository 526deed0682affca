/*
 * Builds the lines pbx prints on stderr, all in the language MessageLanguage settles on first use.
 * Text fills a catalog message and adds the run's code page for names as {code_page}. The line
 * functions join "pbx: ", what failed and the catalog's words, and Say writes the result to
 * stderr. A system error's reason comes from the system's own text; any other cause's reason comes
 * from the catalog.
 */
#include "cli/messages.h"

#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"

namespace pbx::cli {

namespace {

// An empty path gives the label alone, which may itself be empty. Otherwise the result is the
// printable path, with the label in parentheses when there is one.
std::string What(const Error& error, const std::string& label) {
  if (error.path.empty()) return label;
  const std::string path = PrintableName(error.path);
  return label.empty() ? path : path + " (" + label + ")";
}

std::string CodePageOfNames() { return CodePageName(NamesCodePage()); }

// The system's words for error's code, in the messages' language.
std::string SystemReason(const Error& error) {
  // Empty for any other cause.
  return error.cause == Cause::kSystem ? SystemErrorText(error.code, MessageLanguage()) : "";
}

std::string Reason(const Error& error) {
  return error.cause == Cause::kSystem
             ? SystemReason(error)
             : catalog::CauseText(error.cause, MessageLanguage(), CodePageOfNames());
}

}  // namespace

Language MessageLanguage() {
  // A function-local static, looked up on the first call and reused after, so every line of a run
  // uses one language.
  static const Language language = catalog::UserLanguage();
  return language;
}

bool JapaneseMessages() { return MessageLanguage() == Language::kJapanese; }

std::string Text(Msg key, catalog::Args args) {
  args.push_back({"code_page", CodePageOfNames()});
  return catalog::Text(key, MessageLanguage(), args);
}

std::string EntryLabel(int32_t number, const std::string& utf8_name) {
  return Text(Msg::kEntryLabel,
              {{"number", std::to_string(number)}, {"name", PrintableName(utf8_name)}});
}

std::string FailureWords(const Error& error) {
  return catalog::FailureText(error, MessageLanguage(), SystemReason(error), CodePageOfNames());
}

std::string FailureLine(const Error& error, const std::string& label) {
  return "pbx: " + What(error, label) + ": " + FailureWords(error) + "\n";
}

std::string LeftoverLine(const Error& cleanup) {
  return "pbx: " + PrintableName(cleanup.path) + ": " + Text(Msg::kCannotRemoveLeftover) + ": " +
         Reason(cleanup) + "\n";
}

std::string NoteLine(const std::string& what, Msg key, const catalog::Args& args) {
  return "pbx: " + PrintableName(what) + ": " + Text(key, args) + "\n";
}

void Say(const std::string& line) { Write(Stream::kErr, line); }

}  // namespace pbx::cli
