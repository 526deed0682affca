#include "archive/names/names.h"

#ifdef __GLIBC__
#include <iconv.h>
#endif

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "archive/names/utf8.h"

namespace pbx {
namespace {

TEST(NamesTest, DecodesCodePage932) {
  struct Case {
    std::string cp932, utf8;
  } cases[] = {
      {"a.txt", "a.txt"}, {"\x95\x5C.txt", "表.txt"}, {"\x83\x5C\x83\x74\x83\x67", "ソフト"},
      {"\xB1\xB2", "ｱｲ"},  // half-width katakana
      {"\x87\x40", "①"},   // an NEC extension
      {"\xED\x40", "纊"},  // an IBM extension, NEC's selection
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    EXPECT_TRUE(IsCp932Text(c.cp932)) << c.utf8;
  }
}

TEST(NamesTest, NamesThatAreNoCp932Text) {
  struct Case {
    std::string cp932;
    std::string posix;    // file names are bytes: kept as they are
    std::string windows;  // file names are text: as Windows decodes them
  } cases[] = {
      {"\x81", "\x81", "・"},            // a lone lead byte
      {"a\x81.", "a\x81.", "a・"},       // a lead byte takes the dot
      {"ok\xFF", "ok\xFF", "ok\uF8F3"},  // no character in the table
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(IsCp932Text(c.cp932)) << c.posix;
#ifdef _WIN32
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.windows);
#else
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.posix);
#endif
  }
}

TEST(NamesTest, EncodesWhatCodePage932Holds) {
  std::string out;
  ASSERT_TRUE(Utf8ToCp932("表.txt", &out));
  EXPECT_EQ(out, "\x95\x5C.txt");
  EXPECT_FALSE(Utf8ToCp932("😀", &out));
  EXPECT_FALSE(Utf8ToCp932("\xFF", &out));
}

TEST(CodePageTest, ParsesNumbersAndNames) {
  struct Case {
    const char* text;
    CodePage code_page;
  } cases[] = {
      {"932", CodePage::k932},       {"cp932", CodePage::k932},
      {"Shift_JIS", CodePage::k932}, {"shift-jis", CodePage::k932},
      {"SJIS", CodePage::k932},      {"Windows-31J", CodePage::k932},
      {"936", CodePage::k936},       {"CP936", CodePage::k936},
      {"gbk", CodePage::k936},       {"GB2312", CodePage::k936},
      {"949", CodePage::k949},       {"uhc", CodePage::k949},
      {"EUC-KR", CodePage::k949},    {"ks_c_5601-1987", CodePage::k949},
      {"950", CodePage::k950},       {"Big5", CodePage::k950},
      {"1252", CodePage::k1252},     {"windows-1252", CodePage::k1252},
      {"CP1252", CodePage::k1252},   {"65001", CodePage::k65001},
      {"UTF-8", CodePage::k65001},   {"utf8", CodePage::k65001},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCodePage(c.text), c.code_page) << c.text;
  // Each by its number and by the name messages give it.
  for (CodePage code_page : KnownCodePages()) {
    EXPECT_EQ(ParseCodePage(std::to_string(CodePageNumber(code_page))), code_page);
    EXPECT_EQ(ParseCodePage(CodePageName(code_page)), code_page);
  }
  EXPECT_STREQ(CodePageName(CodePage::k936), "CP936");
}

TEST(CodePageTest, RefusesWhatNamesNone) {
  for (const char* text : {"",       "0",          "437",        "1251",   "0932",
                           "+932",   " 932",       "932 ",       "cp",     "windows-",
                           "cp 932", "latin1",     "iso-8859-1", "utf-16", "utf",
                           "gbk2",   "big5-hkscs", "euc-jp",     "cp9320", "99999999999999999999"})
    EXPECT_EQ(ParseCodePage(text), std::nullopt) << text;
}

// The same names on Linux and Windows, whatever the system's code page.
TEST(CodePageTest, NamesInEachCodePageGoBothWays) {
  struct Case {
    CodePage code_page;
    std::string name, utf8;
  } cases[] = {
      {CodePage::k932, "\x95\x5C.txt", "表.txt"},
      {CodePage::k936, "\xD6\xD0\xCE\xC4.txt", "中文.txt"},
      {CodePage::k936, "\x81\x5C", "乗"},  // a GBK extension ending in 0x5C
      {CodePage::k936, "\x80", "€"},       // Windows' one-byte euro
      {CodePage::k936, "\xA8\xA6", "é"},
      {CodePage::k949, "\xC7\xD1\xB1\xB9", "한국"},
      {CodePage::k949, "\x81\x41", "갂"},  // beyond EUC-KR
      {CodePage::k950, "\xA4\xA4\xA4\xE5.txt", "中文.txt"},
      {CodePage::k950, "\xB3\x5C", "許"},
      {CodePage::k950, "\xA3\xE1", "€"},
      {CodePage::k1252, "caf\xE9", "café"},
      {CodePage::k1252, "\x80\x9F", "€Ÿ"},
      {CodePage::k65001, "中文.txt", "中文.txt"},
      {CodePage::k65001, "😀", "😀"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(CodePageName(c.code_page)) + " " + c.utf8;
    EXPECT_TRUE(IsNameText(c.name, c.code_page)) << what;
    EXPECT_EQ(NameToUtf8(c.name, c.code_page), c.utf8) << what;
    EXPECT_EQ(NameToUtf8Text(c.name, c.code_page), c.utf8) << what;
    std::string back;
    EXPECT_TRUE(Utf8ToName(c.utf8, c.code_page, &back)) << what;
    EXPECT_EQ(back, c.name) << what;
  }
}

TEST(CodePageTest, RefusesCharactersACodePageLacks) {
  struct Case {
    CodePage code_page;
    std::string utf8;
  } cases[] = {
      {CodePage::k932, "é"},  // Windows' best fit would give "e"
      {CodePage::k936, "한"},  {CodePage::k936, "Ā"},  {CodePage::k949, "é"},
      {CodePage::k950, "ソé"}, {CodePage::k1252, "Ā"},  // best fit: "A"
      {CodePage::k1252, "表"}, {CodePage::k932, "😀"},
  };
  std::string name;
  for (const Case& c : cases)
    EXPECT_FALSE(Utf8ToName(c.utf8, c.code_page, &name))
        << CodePageName(c.code_page) << " " << c.utf8;
  // Bytes that are no UTF-8 have no characters to encode.
  for (CodePage code_page : KnownCodePages())
    EXPECT_FALSE(Utf8ToName("a\xFF", code_page, &name)) << CodePageName(code_page);
}

TEST(CodePageTest, BytesThatAreNoTextInTheCodePage) {
  struct Case {
    CodePage code_page;
    std::string name, text;
  } cases[] = {
      {CodePage::k936, "\x81", "\uFFFD"},      // a lone lead byte
      {CodePage::k936, "a\x81.", "a\uFFFD."},  // the dot stays
      {CodePage::k936, "\xFF", "\uFFFD"},
      {CodePage::k949, "\x81\x5C", "\uFFFD\\"},  // no UHC character ends in 0x5C
      {CodePage::k950, "\xA4\x30",
       "\uFFFD"
       "0"},
      {CodePage::k65001, "\xC1\x81", "\uFFFD\uFFFD"},            // overlong
      {CodePage::k65001, "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {CodePage::k65001, "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {CodePage::k65001, "ok\xE8\xA1", "ok\uFFFD\uFFFD"},  // cut short
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(CodePageName(c.code_page)) + " " + testing::PrintToString(c.name);
    EXPECT_FALSE(IsNameText(c.name, c.code_page)) << what;
    EXPECT_EQ(NameToUtf8Text(c.name, c.code_page), c.text) << what;
#ifdef _WIN32
    // File names are text: the system's default characters stand in.
    EXPECT_TRUE(IsUtf8(NameToUtf8(c.name, c.code_page))) << what;
#else
    EXPECT_EQ(NameToUtf8(c.name, c.code_page), c.name) << what;
#endif
  }
}

// The five bytes code page 1252 leaves out are C1 controls to Windows and
// nothing to glibc: each system has its say.
TEST(CodePageTest, TheGapsOfCodePage1252) {
#ifdef _WIN32
  EXPECT_TRUE(IsNameText("\x81", CodePage::k1252));
  EXPECT_EQ(NameToUtf8("\x81", CodePage::k1252), "\u0081");
#else
  EXPECT_FALSE(IsNameText("\x81", CodePage::k1252));
  EXPECT_EQ(NameToUtf8Text("\x81", CodePage::k1252), "\uFFFD");
#endif
}

#ifdef _WIN32
// The lead bytes the program knows are those of the system.
TEST(CodePageTest, LeadBytesAreWindowsOwn) {
  for (CodePage code_page : KnownCodePages()) {
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_EQ(IsNameLeadByte(byte, code_page),
                IsDBCSLeadByteEx(static_cast<UINT>(CodePageNumber(code_page)), byte) != 0)
          << CodePageName(code_page) << " " << c;
    }
  }
}
#endif

}  // namespace
}  // namespace pbx

#ifdef __GLIBC__
// Names of ASCII only are taken as they are, without iconv: right only
// while iconv itself keeps every ASCII byte in every code page.
TEST(CodePageTest, IconvKeepsAsciiInEveryCodePage) {
  for (const char* code_page : {"CP932", "CP936", "CP949", "CP950", "CP1252"}) {
    const iconv_t cd = iconv_open("UTF-8", code_page);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << code_page;
    for (int byte = 0x01; byte < 0x80; ++byte) {
      char in = static_cast<char>(byte), out[8] = {};
      char* src = &in;
      char* dst = out;
      size_t src_left = 1, dst_left = sizeof out;
      ASSERT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), static_cast<size_t>(-1));
      EXPECT_EQ(std::string(out, sizeof out - dst_left), std::string(1, in))
          << code_page << " byte " << byte;
    }
    iconv_close(cd);
  }
}
#endif
