#include "archive/names/utf8.h"

#include <gtest/gtest.h>

#include "archive/names/names.h"

namespace pbx {
namespace {

TEST(Utf8Test, OneRuleForWhatIsUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"表ソ😀", true},
      {"\xC1\x81", false},          // an overlong form of one byte
      {"\xE0\x80\x80", false},      // an overlong form of three
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},         // a continuation alone
      {"\xE8\xA1", false},     // cut short
      {"\xEF\xBF\xBD", true},  // U+FFFD itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8Test, ACutSequenceCanClaimItsLength) {
  bool cut = false;
  EXPECT_EQ(Utf8SequenceLength("\xE8\xA1", 0, &cut), 3u);
  EXPECT_TRUE(cut);
  EXPECT_EQ(Utf8SequenceLength("\xE8\xA1", 0), 0u);
}

TEST(Utf8Test, CodePointsBothWays) {
  struct Case {
    char32_t code_point;
    std::string utf8;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x8868, "表"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "😀"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    const auto what = static_cast<uint32_t>(c.code_point);
    std::string utf8;
    AppendUtf8(c.code_point, &utf8);
    EXPECT_EQ(utf8, c.utf8) << what;
    EXPECT_EQ(Utf8CodePointAt(c.utf8, 0, c.utf8.size()), c.code_point) << what;
  }
}

TEST(Utf8Test, NamesAsTextReplaceWhatIsNoCp932) {
  struct Case {
    std::string cp932, text;
  } cases[] = {
      {"\x95\x5C.txt", "表.txt"},
      {"\xC1\x81", "ﾁ\uFFFD"},  // a half-width letter, then a lone lead byte
      {"\x81 b", "\uFFFD b"},   // an ASCII byte after a lead byte stays
      {"ok\xFF", "ok\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp932ToUtf8Text(c.cp932), c.text);
    EXPECT_TRUE(IsUtf8(Cp932ToUtf8Text(c.cp932)));
  }
}

}  // namespace
}  // namespace pbx
