// Errors: whose fault a failure is, and the system's words for its own in
// either language.
#include "archive/error.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/disk.h"
#include "tests/support/files.h"

namespace pbx {
namespace {

TEST(ErrorTest, TheArchiveIsAtFaultOnlyForWhatItHolds) {
  const struct {
    Error error;
    bool archive_fault;
  } cases[] = {
      {OwnError(Operation::kRead, "a", Cause::kNotArchive), true},
      {OwnError(Operation::kRead, "a", Cause::kDirectoryCut), true},
      {OwnError(Operation::kRead, "a", Cause::kTooManyEntries), true},
      {SystemError(Operation::kRead, "a", 5), false},
      {SystemError(Operation::kOpen, "a", 2), false},
      {OwnError(Operation::kOpen, "a", Cause::kIsDirectory), false},
      {OwnError(Operation::kRead, "a", Cause::kSourceChanged), false},
      // The writer's refusal of too many files.
      {OwnError(Operation::kWrite, "a", Cause::kTooManyEntries), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsArchiveFault(c.error), c.archive_fault)
        << static_cast<int>(c.error.operation) << " " << static_cast<int>(c.error.cause);
}

bool HasAsciiLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// A Japanese line must not end in English: the system words its reasons in
// the language asked for, on one line (glibc with its translations and the
// ja_JP.UTF-8 locale, Windows with its Japanese message texts).
TEST(ErrorTest, TheSystemsWordsInTheLanguageAskedFor) {
  test::TempDir tmp;
  Error error;
  ASSERT_EQ(NativeDisk().OpenArchive(tmp / "missing", &error), nullptr);
  ASSERT_EQ(error.cause, Cause::kSystem);
  const std::string english = SystemErrorText(error.code, Language::kEnglish);
  const std::string japanese = SystemErrorText(error.code, Language::kJapanese);
  EXPECT_TRUE(HasAsciiLetter(english)) << english;
  EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](unsigned char c) { return c < 0x80; }))
      << english;
  EXPECT_FALSE(japanese.empty());
  EXPECT_FALSE(HasAsciiLetter(japanese)) << japanese;
  for (const std::string& words : {english, japanese}) {
    EXPECT_EQ(words.find('\n'), std::string::npos) << words;
    EXPECT_NE(words.back(), '.') << words;
  }
  EXPECT_FALSE(japanese.ends_with("\u3002")) << japanese;
}

}  // namespace
}  // namespace pbx
