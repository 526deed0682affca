#include "archive/extract/patterns.h"

#include <gtest/gtest.h>

namespace pbx {
namespace {

TEST(PatternsTest, ShellWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.txt", "a.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*", "", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"?.bin", "表.bin", true},  // one character, three bytes
      {"表*", "表.txt", true},
      {"[ab]*", "b1", true},
      {"[!ab]*", "b1", false},
      {"[^ab]*", "c1", true},
      {"f[0-9][0-9]", "f42", true},
      {"f[0-9]", "fx", false},
      {"[]x]", "]", true},   // a "]" first is one of the set
      {"[ab", "[ab", true},  // no "]": an ordinary "["
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"\x81*", "\x81x", true},  // a byte that is no UTF-8 is a character
      // A backslash makes the next character stand for itself, as in tar.
      {"q\\?.txt", "q?.txt", true},
      {"q\\?.txt", "qx.txt", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"[\\]x]", "]", true},    // not the end of the set
      {"[\\!a]", "!", true},    // not "none of"
      {"[a\\-c]", "b", false},  // no range
      {"a\\\\b", "a\\b", true},
      {"a\\", "a\\", true},  // one at the end is itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(PatternsTest, CaseAsTheSystemsShellHasIt) {
#ifdef _WIN32
  const bool folded = true;
#else
  const bool folded = false;
#endif
  EXPECT_EQ(MatchesPattern("*.TXT", "a.txt"), folded);
  EXPECT_EQ(MatchesPattern("ＡＢＣ*", "ａｂｃ.txt"), folded);
}

TEST(PatternsTest, IncludesExcludesAndWhatMatchedNothing) {
  EntryChooser chooser({"*.txt", "*.none"}, {"secret*"});
  EXPECT_TRUE(chooser.Chooses("a.txt"));
  EXPECT_FALSE(chooser.Chooses("secret.txt"));
  EXPECT_FALSE(chooser.Chooses("a.bin"));
  EXPECT_EQ(chooser.Unmatched(), std::vector<std::string>{"*.none"});
  EntryChooser all({}, {"*.bin"});
  EXPECT_TRUE(all.Chooses("a.txt"));
  EXPECT_FALSE(all.Chooses("a.bin"));
  EXPECT_TRUE(all.Unmatched().empty());
}

// The names are chosen as the code page decodes them: 表 is 0x95 0x5C in
// CP932, and the 0x5C is no "\" escaping what follows.
TEST(PatternsTest, ChoosesEntriesByTheirDecodedNames) {
  Directory dir;
  for (const char* name : {"\x95\x5C.txt", "a.bin", "b.txt"}) dir.entries.push_back({name, 0, 0});
  EntryChooser chooser({"表*", "*.bin"}, {});
  EXPECT_EQ(ChosenEntries(dir, CodePage::k932, chooser), (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace pbx
