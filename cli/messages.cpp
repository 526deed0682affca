#include "cli/messages.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "archive/extraction_run.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace pbx::cli {

namespace {

bool DecideLanguage() {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return std::string_view(value).substr(0, 2) == "ja";
  }
#ifdef _WIN32
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
#else
  return false;
#endif
}

struct Words {
  const char* english;
  const char* japanese;
};

const char* Pick(const Words& words) {
  return JapaneseMessages() ? words.japanese : words.english;
}

// The first line of the window's text for a folder it cannot make.
std::string FirstLine(const char* text) {
  const std::string_view s(text);
  return std::string(s.substr(0, s.find('\n')));
}

// What failed, in the words of the window where it has them.
std::string FailureWords(const Error& error) {
  // The window calls such a file no archive at all.
  if (error.cause == Cause::kDirectoryCut || error.cause == Cause::kTooManyEntries)
    return Pick({CauseText(Cause::kNotArchive), kMsgNotArchive});
  switch (error.operation) {
    case Operation::kOpen:
      return Pick({"cannot open", kMsgCannotRead});
    case Operation::kRead:
      return Pick({"cannot read", kMsgCannotRead});
    case Operation::kCreateDir:
      return JapaneseMessages() ? FirstLine(kMsgCannotCreateDir) : "cannot create the folder";
    case Operation::kCreate:
    case Operation::kName:
      return Pick({"cannot create", kMsgCannotWrite});
    case Operation::kWrite:
    case Operation::kSync:
      return Pick({"cannot write", kMsgCannotWrite});
    case Operation::kClose:
      return Pick({"cannot close", "ファイルを閉じられません"});
    case Operation::kRemove:
      return Pick({"cannot remove", "ファイルを消せません"});
    case Operation::kReplace:
      return Pick({"cannot replace", "ファイルを置き換えられません"});
    case Operation::kNone:
      break;
  }
  return "";
}

std::string OwnReason(Cause cause) {
  switch (cause) {
    case Cause::kNotArchive: return Pick({CauseText(cause), kMsgNotArchive});
    case Cause::kNotRegularFile: return Pick({CauseText(cause), "普通のファイルではありません"});
    case Cause::kIsDirectory: return Pick({CauseText(cause), "ディレクトリです"});
    case Cause::kIsOpenArchive: return Pick({CauseText(cause), "読んでいるアーカイブそのものです"});
    case Cause::kNameEmpty: return Pick({CauseText(cause), "名前が空です"});
    case Cause::kNameLeavesFolder: return Pick({CauseText(cause), "名前が出力ディレクトリの外を指します"});
    case Cause::kNameHasColon: return Pick({CauseText(cause), "名前に ':' があります (Windows ではドライブかストリーム)"});
    case Cause::kNameIsDevice: return Pick({CauseText(cause), "名前が Windows のデバイス名です"});
    case Cause::kPathTooLong: return Pick({CauseText(cause), "パスが 255 文字より長くなります"});
    case Cause::kDirectoryCut: return Pick({CauseText(cause), "ディレクトリの途中でファイルが終わっています"});
    case Cause::kTooManyEntries: return Pick({CauseText(cause), "エントリが 8191 個より多くあります"});
    case Cause::kTooLarge: return Pick({CauseText(cause), "エントリが合わせて 2 GiB を超えます"});
    case Cause::kSourceChanged: return Pick({CauseText(cause), "読んでいる間にファイルが変わりました"});
    case Cause::kNotInCodePage: {
      const std::string name = CodePageName(NamesCodePage());
      return JapaneseMessages() ? "名前に " + name + " にない文字があります"
                                : "the name has characters that " + name + " lacks";
    }
    case Cause::kNameTooLong: return Pick({CauseText(cause), "名前が CP932 で 12 バイトを超えます"});
    case Cause::kInterrupted: return Pick({CauseText(cause), "中断しました"});
    case Cause::kSystem: break;
  }
  return CauseText(cause);
}

// A reason that says all by itself: the failure's words would only repeat
// it ("not a PBX archive", "the name leaves the output folder").
bool ReasonSaysAll(const Error& error) {
  if (error.cause == Cause::kNotArchive) return true;
  // In Japanese the window's words for the failure come first all the same.
  return error.operation == Operation::kName && !JapaneseMessages();
}

std::string What(const Error& error, const std::string& label) {
  if (error.path.empty()) return label;
  const std::string path = PrintableName(error.path);
  return label.empty() ? path : path + " (" + label + ")";
}

}  // namespace

bool JapaneseMessages() {
  static const bool japanese = DecideLanguage();
  return japanese;
}

std::string EntryLabel(int32_t number, const std::string& utf8_name) {
  return Pick({"entry ", "エントリ "}) + std::to_string(number) + " '" +
         PrintableName(utf8_name) + "'";
}

std::string FailureLine(const Error& error, const std::string& label) {
  const std::string reason =
      error.cause == Cause::kSystem ? error.Reason() : OwnReason(error.cause);
  std::string line = "pbx: " + What(error, label) + ": ";
  if (!ReasonSaysAll(error)) line += FailureWords(error) + ": ";
  return line + reason + "\n";
}

std::string LeftoverLine(const Error& cleanup) {
  return "pbx: " + PrintableName(cleanup.path) + ": " +
         Pick({"cannot remove the incomplete file", "書きかけのファイルを消せません"}) +
         ": " + cleanup.Reason() + "\n";
}

std::string MissingDataLine(int32_t number, const std::string& utf8_name, int64_t missing) {
  const std::string n = std::to_string(missing);
  if (JapaneseMessages())
    return "pbx: 警告: " + EntryLabel(number, utf8_name) + ": " + n +
           " バイトがアーカイブにありません (0xFF で埋めました)\n";
  return "pbx: warning: " + EntryLabel(number, utf8_name) + ": " + n +
         " of its bytes are missing from the archive, written as 0xFF\n";
}

std::string NoteLine(const std::string& what, const std::string& english,
                     const std::string& japanese) {
  return "pbx: " + PrintableName(what) + ": " + Pick({english.c_str(), japanese.c_str()}) + "\n";
}

void Say(const std::string& line) { Write(Stream::kErr, line); }

}  // namespace pbx::cli
