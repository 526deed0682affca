#include "archive/extract/paths.h"

#include <gtest/gtest.h>

namespace pbx {
namespace {

// 表: its code page 932 form ends in 0x5C, the byte of "\", which never
// separates anything; in UTF-8 it is three bytes and one UTF-16 unit.
const std::string kHyo = "表";
// Outside the basic plane: two UTF-16 units.
const std::string kFace = "😀";

TEST(DefaultOutputDirTest, WindowsStyleExamples) {
  struct Case {
    std::string path, result;
  } cases[] = {
      {R"(C:\data\game.pbx)", R"(C:\data\game)"},
      {R"(C:\data\a.b.pbx)", R"(C:\data\a.b)"},
      {R"(C:\my.dir\game)", R"(C:\my.dir\game)"},
      {R"(C:\data\game.)", R"(C:\data\game)"},
      {R"(C:\data\.pbx)", R"(C:\data\)"},
      {"C:/data/game.pbx", "C:/data/game"},
      {R"(\\server\share\game.pbx)", R"(\\server\share\game)"},
      {R"(sub\game.pbx)", R"(sub\game)"},
      {"C:game.pbx", "C:game"},
      {"ab:cd.pbx", "ab:cd"},
      {R"(C:\data\..)", R"(C:\data\..\)"},
      {R"(C:\data\...)", R"(C:\data\..\)"},
      {R"(C:\data\a..)", R"(C:\data\a.)"},
      {R"(C:\a.)" + kHyo, R"(C:\a)"},
      {"", ""},
      // A name ending in 表 keeps it whole, and its 0x5C separates nothing.
      {R"(C:\)" + kHyo + ".pbx", R"(C:\)" + kHyo},
      {R"(C:\)" + kHyo + R"(\x.pbx)", R"(C:\)" + kHyo + R"(\x)"},
      {"..", R"(..\)"},
      {"C:..", R"(C:..\)"},
      {R"(C:\data\..pbx)", R"(C:\data\.\)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultOutputDir(c.path, PathStyle::kWindows), c.result) << c.path;
}

TEST(DefaultOutputDirTest, PosixStyle) {
  struct Case {
    std::string path, result;
  } cases[] = {
      {"/data/game.pbx", "/data/game"},
      {"/data/a.b.pbx", "/data/a.b"},
      {"/my.dir/game", "/my.dir/game"},
      {"/data/.pbx", "/data/"},
      {"/data/..", "/data/../"},
      {"/data/...", "/data/../"},
      {"game.pbx", "game"},
      {"C:game.pbx", "C:game"},  // no drive parts
      {R"(a\b.c\d)", R"(a\b)"},  // "\" is an ordinary character
      {"/data/表.pbx", "/data/表"},
      {"/data/ゲーム", "/data/ゲーム"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultOutputDir(c.path, PathStyle::kPosix), c.result) << c.path;
}

TEST(DefaultOutputDirTest, LooksAtTheFirst260UnitsOnly) {
  // The extension lies beyond unit 260 and is not seen.
  const std::string dir = R"(C:\)" + std::string(200, 'd') + R"(\)";
  const std::string path = dir + std::string(60, 'n') + ".pbx";
  EXPECT_EQ(DefaultOutputDir(path, PathStyle::kWindows), path.substr(0, 260));

  // Windows counts UTF-16 units: 表 is one, so 256 of them after "C:\"
  // fit whole although they take 768 bytes; a character of two units
  // across unit 260 is dropped whole.
  std::string kanji;
  for (int i = 0; i < 257; ++i) kanji += kHyo;
  const std::string head = R"(C:\)" + kanji.substr(0, 3 * 256);  // 259 units
  EXPECT_EQ(DefaultOutputDir(head + kHyo + ".pbx", PathStyle::kWindows),
            R"(C:\)" + kanji.substr(0, 3 * 255));  // the name keeps 255
  EXPECT_EQ(DefaultOutputDir(R"(C:\)" + std::string(256, 'a') + kFace, PathStyle::kWindows),
            R"(C:\)" + std::string(255, 'a'));

  // POSIX counts bytes, and cuts a UTF-8 character whole.
  const std::string phead = "/" + std::string(200, 'd') + "/" + std::string(57, 'a');  // 259 bytes
  EXPECT_EQ(DefaultOutputDir(phead + kHyo, PathStyle::kPosix), phead);
  // A lead byte that ends the text is dropped.
  EXPECT_EQ(DefaultOutputDir(std::string("ab\xE8"), PathStyle::kWindows), "ab");
}

TEST(DefaultOutputDirTest, CutsDirectoryAndNameTo255) {
  struct Case {
    const char* what;
    PathStyle style;
    std::string path, result;
  } cases[] = {
      {"long name", PathStyle::kWindows, std::string(258, 'n') + ".x", std::string(255, 'n')},
      {"two-unit character across 255 in the name", PathStyle::kWindows,
       std::string(254, 'n') + kFace + ".x", std::string(254, 'n')},
      // The cut directory part lacks its final "\"; one is added.
      {"long directory", PathStyle::kWindows, R"(C:)" + std::string(256, 'd') + R"(\a.x)",
       "C:" + std::string(255, 'd') + R"(\a)"},
      {"long directory ending in a two-unit character", PathStyle::kWindows,
       std::string(254, 'd') + kFace + R"(\a.x)", std::string(254, 'd') + R"(\a)"},
      {"UTF-8 across 255 bytes in the name", PathStyle::kPosix, std::string(254, 'n') + kHyo + ".x",
       std::string(254, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultOutputDir(c.path, c.style), c.result) << c.what;
}

TEST(EntryOutputPathTest, JoinsWithOneAddedSeparator) {
  struct Case {
    PathStyle style;
    std::string dir, name, path;
  } cases[] = {
      {PathStyle::kWindows, R"(C:\out)", "a.bin", R"(C:\out\a.bin)"},
      {PathStyle::kWindows, R"(C:\out\)", "a.bin", R"(C:\out\\a.bin)"},
      {PathStyle::kWindows, "", "a.bin", "a.bin"},
      {PathStyle::kPosix, "/out", "a.bin", "/out/a.bin"},
      {PathStyle::kPosix, "/out/", "a.bin", "/out//a.bin"},
      {PathStyle::kPosix, "", "a.bin", "a.bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryOutputPath(c.dir, c.name, c.style), c.path) << c.dir;
}

TEST(EntryOutputPathTest, RefusesPathsOver255) {
  const std::string name = "ABCDEFGH.TXT";
  EXPECT_EQ(EntryOutputPath(std::string(242, 'd'), name, PathStyle::kPosix)->size(), 255u);
  EXPECT_EQ(EntryOutputPath(std::string(243, 'd'), name, PathStyle::kPosix), std::nullopt);
  EXPECT_EQ(EntryOutputPath("", std::string(256, 'n'), PathStyle::kWindows), std::nullopt);
  // Windows counts UTF-16 units: twelve-byte names of six kanji fit where
  // their UTF-8 bytes would not.
  std::string kanji;
  for (int i = 0; i < 6; ++i) kanji += kHyo;
  EXPECT_TRUE(EntryOutputPath(std::string(248, 'd'), kanji, PathStyle::kWindows));
  EXPECT_FALSE(EntryOutputPath(std::string(249, 'd'), kanji, PathStyle::kWindows));
  EXPECT_FALSE(EntryOutputPath(std::string(248, 'd'), kanji, PathStyle::kPosix));
}

TEST(PathPartsTest, LastComponentAndDirectoryPart) {
  struct Case {
    PathStyle style;
    std::string path, dir, last;
  } cases[] = {
      {PathStyle::kWindows, R"(C:\data\game.pbx)", R"(C:\data\)", "game.pbx"},
      {PathStyle::kWindows, "C:/data/game.pbx", "C:/data/", "game.pbx"},
      {PathStyle::kWindows, "C:game.pbx", "C:", "game.pbx"},
      {PathStyle::kWindows, "game.pbx", "", "game.pbx"},
      {PathStyle::kWindows, R"(表\x)", R"(表\)", "x"},
      {PathStyle::kPosix, "/data/game.pbx", "/data/", "game.pbx"},
      {PathStyle::kPosix, R"(a\b)", "", R"(a\b)"},
      {PathStyle::kPosix, "dir/", "dir/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path, c.style), c.dir) << c.path;
    EXPECT_EQ(LastComponent(c.path, c.style), c.last) << c.path;
  }
}

TEST(IsSafeEntryNameTest, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    std::string name;
    bool posix, windows;
  } cases[] = {
      {"a.txt", true, true},
      {"\x95\x5C.txt", true, true},  // 表: 0x5C as a second byte separates nothing
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"...", true, true},
      {"../x", false, false},
      {"a/b", false, false},
      {R"(a\b)", false, false},
      {R"(C:x)", true, false},
      {"\x95", true, true},      // a lone lead byte hides nothing
      {"\x81/x", false, false},  // no character, but "/" on POSIX
      {"\x81:x", true, false},
      {"\x81\\x", true, true},  // 0x81 0x5C is one character
      // Devices that Windows has in every folder.
      {"CON", true, false},
      {"nul.txt", true, false},
      {"Com1.tar.gz", true, false},
      {"LPT9", true, false},
      {"aux .x", true, false},
      {"CONOUT$", true, false},
      {"COM0", true, true},
      {"COM10", true, true},
      {"CONSOLE", true, true},
      {"xcon", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeEntryName(c.name, PathStyle::kPosix), c.posix) << c.name;
    EXPECT_EQ(IsSafeEntryName(c.name, PathStyle::kWindows), c.windows) << c.name;
  }
}

// A "\" byte that ends a two-byte character separates nothing; one that
// stands for itself always does. The columns: 932, 936, 949, 950, 1252,
// 65001.
TEST(IsSafeEntryNameTest, StepsByTheCharactersOfTheCodePage) {
  const CodePage code_pages[] = {CodePage::k932, CodePage::k936,  CodePage::k949,
                                 CodePage::k950, CodePage::k1252, CodePage::k65001};
  struct Case {
    std::string name;
    bool safe[6];
  } cases[] = {
      {"\x95\x5C.txt", {true, true, false, true, false, false}},       // 表 in 932
      {"\xB3\x5C\xB3\x5C", {false, true, false, true, false, false}},  // 許許 in Big5
      {"\x81\x5C", {true, true, false, true, false, false}},         // 乗 in GBK; UHC has no such
      {"\xA4\x5C", {false, true, false, true, false, false}},        // half-width katakana in 932
      {"\xFD\x5C", {false, true, false, true, false, false}},        // no lead byte in 932
      {"\xC3\x5C", {false, true, false, true, false, false}},        // a UTF-8 lead byte
      {"\xA4\xA4\x5C", {false, false, false, false, false, false}},  // 中 in Big5, then "\"
      {"\x81\x41\x5C", {false, false, false, false, false, false}},  // 갂 in UHC, then "\"
      {"\xE4\xB8\xAD", {true, true, true, true, true, true}},        // 中 in UTF-8
      {"a\\b", {false, false, false, false, false, false}},
      {"\x81", {true, true, true, true, true, true}},  // a lone lead byte hides nothing
      {"\x81/x", {false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    for (size_t k = 0; k < std::size(code_pages); ++k) {
      for (PathStyle style : {PathStyle::kPosix, PathStyle::kWindows})
        EXPECT_EQ(IsSafeEntryName(c.name, style, code_pages[k]), c.safe[k])
            << testing::PrintToString(c.name) << " " << CodePageName(code_pages[k]);
    }
  }
}

}  // namespace
}  // namespace pbx
