// The system's words for its own errors, in either language.
#include "catalog/system_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/io/disk.h"
#include "tests/support/files.h"

namespace pbx {
namespace {

bool HasAsciiLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// A Japanese line must not end in English: the system words its reasons in
// the language asked for, on one line (glibc with its translations and the
// ja_JP.UTF-8 locale, Windows with its Japanese message texts).
TEST(SystemText, TheSystemsWordsInTheLanguageAskedFor) {
  test::TempDir tmp;
  Error error;
  ASSERT_EQ(NativeDisk().OpenInput(tmp / "missing", &error), nullptr);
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
