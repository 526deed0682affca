// The message catalog: both languages for every message, placeholders
// filled, the limits formatted in, and one wording of each failure.
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "archive/format/pbx_limits.h"

namespace pbx::catalog {
namespace {

// Collects the distinct placeholder names of a text as a set, so order and repeats do not matter
// when two languages are compared: "{a} and {b} {a}" gives {"a", "b"}.
std::set<std::string> Placeholders(std::string_view text) {
  std::set<std::string> names;
  const std::string s(text);
  // Only lowercase letters and underscores between braces make a placeholder, so "{number, start}"
  // and a lone "{" are not ones.
  const std::regex placeholder(R"(\{([a-z_]+)\})");
  const std::sregex_iterator end;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

// What is left of a Japanese text once its placeholders and the words
// that stay as they are (names, file formats, option names, units, the
// names printed on keys) are
// taken out.
std::string AsciiWordsOf(std::string_view japanese) {
  // Matches the placeholders, the listed words, and options: one or two dashes, at the start or
  // after a character that is no letter, digit or dash, then a letter and more letters or dashes,
  // so "--keep-going" goes while a dash inside a word does not start an option.
  const std::regex kept(
      R"(\{[a-z_]+\}|\bPBX\b|\bZIP\b|\bpbx\b|\bWindows\b|\bGiB\b|\bMiB\b|\b0xFF\b|\bSpace\b|)"
      R"(\bEnter\b|)"
      R"((^|[^A-Za-z0-9-])--?[a-zA-Z][a-zA-Z-]*)");
  const std::string rest = std::regex_replace(std::string(japanese), kept, " ");
  // Any ASCII letter that survives is left, so a non-empty result means English slipped into the
  // Japanese text: "エントリ {number} file" gives "file".
  return std::regex_replace(rest, std::regex("[^A-Za-z]+"), "");
}

TEST(Catalog, EveryMessageInBothLanguagesWithTheSamePlaceholders) {
  // Walks every Msg value from 0 up to kCount by casting each int.
  for (int i = 0; i < static_cast<int>(Msg::kCount); ++i) {
    const Msg key = static_cast<Msg>(i);
    const std::string_view english = Written(key, Language::kEnglish);
    const std::string_view japanese = Written(key, Language::kJapanese);
    SCOPED_TRACE(std::string(english));
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(japanese.empty());
    // The same placeholders in both languages let one Args fill either text.
    EXPECT_EQ(Placeholders(english), Placeholders(japanese)) << japanese;
    // Every English byte must be below 0x80.
    for (unsigned char c : english) EXPECT_LT(c, 0x80) << "not English";
    EXPECT_EQ(AsciiWordsOf(japanese), "") << japanese;
  }
}

TEST(Catalog, FillsPlaceholdersAndTheLimits) {
  const struct {
    const char* text;
    Args args;
    std::string filled;
  } cases[] = {
      {"plain", {}, "plain"},
      {"{a} and {b}", {{"a", "1"}, {"b", "{a}"}}, "1 and {a}"},
      {"{unknown} stays, {a} too", {}, "{unknown} stays, {a} too"},
      {"{max_entries} {name_bytes} {max_path}",
       {},
       std::to_string(kMaxEntries) + " " + std::to_string(kNameSize) + " " +
           std::to_string(kMaxEntryPath)},
      {"{name_bytes}", {{"name_bytes", "given"}}, "given"},
      {"{ not a placeholder", {}, "{ not a placeholder"},
      {"JSON {number, start}", {}, "JSON {number, start}"},
  };
  // The cases show that Fill makes one pass: a value that itself looks like "{a}" is not filled
  // again, unknown names stay as written, and a given argument wins over the built-in limit.
  for (const auto& c : cases) EXPECT_EQ(Fill(c.text, c.args), c.filled) << c.text;
  // The limit is filled in by Text itself, with no arguments given.
  EXPECT_EQ(Text(Msg::kTooManyEntries, Language::kEnglish),
            "the directory holds more than 8191 entries");
  EXPECT_EQ(Text(Msg::kEntryLabel, Language::kJapanese, {{"number", "3"}, {"name", "表"}}),
            "エントリ 3 '表'");
}

TEST(Catalog, EveryCauseButTheSystemsHasWords) {
  // Every Cause from 0 through kInterrupted must have words except kSystem, whose words come from
  // the system and are passed to FailureText separately.
  for (int i = 0; i <= static_cast<int>(Cause::kInterrupted); ++i) {
    const Cause cause = static_cast<Cause>(i);
    for (Language language : {Language::kEnglish, Language::kJapanese}) {
      const std::string words = CauseText(cause, language, "CP936");
      EXPECT_EQ(words.empty(), cause == Cause::kSystem) << i;
      EXPECT_EQ(words.find('{'), std::string::npos) << words;
    }
  }
  // The code page name passed in is the one the text names.
  EXPECT_EQ(CauseText(Cause::kNameTooLong, Language::kEnglish, "CP936"),
            "the name takes more than 12 bytes in CP936");
}

TEST(Catalog, FailureTextSaysWhatFailedUnlessTheReasonSaysAll) {
  const struct {
    Error error;
    std::string english;
    std::string japanese;
  } cases[] = {
      {SystemError(Operation::kOpen, "a", 2), "cannot open: SYSTEM", "開けません: SYSTEM"},
      {SystemError(Operation::kCreateDir, "d", 13), "cannot create the folder: SYSTEM",
       "ディレクトリを作れません: SYSTEM"},
      {OwnError(Operation::kOpen, "d", Cause::kIsDirectory), "cannot open: is a directory",
       "開けません: ディレクトリです"},
      {OwnError(Operation::kRead, "a", Cause::kNotArchive), "not a PBX archive",
       "PBX アーカイブではありません"},
      {OwnError(Operation::kRead, "a", Cause::kDirectoryCut),
       "not a PBX archive: the archive ends inside its directory",
       "PBX アーカイブではありません: アーカイブがディレクトリの途中で終わっています"},
      {OwnError(Operation::kName, "", Cause::kNameLeavesFolder),
       "the name leaves the output folder", "名前が出力ディレクトリの外を指します"},
      {OwnError(Operation::kCreate, "a", Cause::kIsOpenArchive),
       "cannot create: it is the archive being read",
       "作成できません: 読んでいるアーカイブそのものです"},
      {OwnError(Operation::kName, "", Cause::kNameHasSeparator),
       "the name holds a folder separator ('/' or '\\')",
       "名前にディレクトリの区切り ('/' か '\\') があります"},
      // Too many files for a new archive: the writer's refusal, no archive's fault.
      {OwnError(Operation::kWrite, "n.pbx", Cause::kTooManyEntries),
       "cannot write: the directory holds more than 8191 entries",
       "書き込めません: エントリが 8191 個を超えます"},
  };
  // The path given to each error never appears in the text, and when the cause says all, as
  // kNotArchive does, the operation's "cannot read" is left out.
  for (const auto& c : cases) {
    EXPECT_EQ(FailureText(c.error, Language::kEnglish, "SYSTEM", "CP932"), c.english);
    EXPECT_EQ(FailureText(c.error, Language::kJapanese, "SYSTEM", "CP932"), c.japanese);
  }
}

TEST(Catalog, LanguageOfALocaleOrTag) {
  const struct {
    const char* tag;
    Language language;
  } cases[] = {
      {"ja", Language::kJapanese},         {"ja_JP.UTF-8", Language::kJapanese},
      {"ja-JP", Language::kJapanese},      {"ja:en", Language::kJapanese},
      {"en_US.UTF-8", Language::kEnglish}, {"C", Language::kEnglish},
      {"jv", Language::kEnglish},          {"", Language::kEnglish},
  };
  // Japanese is chosen only when the tag's language is "ja", whatever follows ("_JP", "-JP",
  // ":en"); "jv", "C" and the empty tag fall back to English.
  for (const auto& c : cases) EXPECT_EQ(LanguageOfTag(c.tag), c.language) << c.tag;
}

}  // namespace
}  // namespace pbx::catalog
